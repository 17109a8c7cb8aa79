// The loader's request messages: one received message in, one reply out. Knows nothing of the
// transport, so the same code serves host channel 7, UDP and the tests.
#include <string.h>

#include "rko/klog.h"
#include "rko/load.h"

namespace {

const char kFunc[] = "LoadVsockNotif";

UINT32 data_block(const UINT8 *msg, UINT32 msgLen, UINT32 *handle, LOAD_RESULT *result)
{
    LOAD_DATA_HDR d;
    loadGetDataHdr(msg, msgLen, &d);  // the caller checked the length
    *handle = d.dlmHandle;
    UINT32 size = d.elfBuffSize;
    // a block larger than its record, or than the message that carries it, is refused before
    // anything is copied; LoaderData frees the download it names
    UINT32 length = size <= LOAD_BLOCK_MAX && size <= msgLen - LOAD_DATA_BUFFER ? size : LOAD_BLOCK_MAX + 1;
    if (size > LOAD_BLOCK_MAX)
        rko_log(kFunc, "ELF block of %u bytes is larger than %u", size, LOAD_BLOCK_MAX);
    else if (length != size)
        rko_log(kFunc, "ELF block of %u bytes in a message of %u", size, msgLen);
    UINT32 status = LoaderData(handle, length, msg + LOAD_DATA_BUFFER, result);
    switch (status) {
    case LOAD_MORE_DATA:
    case LOAD_TASK_CREATED:
        return 0;
    case LOAD_ERR_BAD_HANDLE:
        rko_log(kFunc, "Invalid DLM handle provided");
        return status;
    case LOAD_ERR_TOO_MUCH_DATA:
        rko_log(kFunc, "ELF image bigger than actual size provided");
        return status;
    case LOAD_ERR_NO_BUFFER:
        rko_log(kFunc, "No buffer allocated for ELF image");
        return status;
    default:
        rko_log(kFunc, "Unknown return from LoaderData [0x%08x]", status);
        return status;
    }
}

}  // namespace

extern "C" UINT32 LoadHandleRequest(const UINT8 *msg, UINT32 msgLen, UINT8 *reply)
{
    static LOAD_RESULT result;  // "$load" handles one message at a time
    memset(&result, 0, sizeof result);
    UINT8 dataType = msg != nullptr && msgLen > LOAD_HDR_DATA_TYPE ? msg[LOAD_HDR_DATA_TYPE] : 0;
    LOAD_HDR hdr;
    if (msg == nullptr || loadGetHdr(msg, msgLen, &hdr) == 0) {
        rko_log(kFunc, "Request of %u bytes is shorter than its header", msgLen);
        result.code = LOAD_ERR_SHORT_MSG;
    } else if (hdr.msg_type != LOAD_MSG_REQUEST) {
        result.code = LOAD_ERR_MSG_TYPE;
    } else if (dataType == LOAD_DATA_MODULE_INFO) {
        LOAD_DATA_INFO info;
        if (loadGetInfo(msg, msgLen, &info) == 0) {
            rko_log(kFunc, "Module information of %u bytes is too short", msgLen);
            result.code = LOAD_ERR_SHORT_MSG;
        } else {
            result.code = InitLoader(&info, &result.handle);
        }
    } else if (dataType == LOAD_DATA_IMAGE) {
        if (msgLen < LOAD_DATA_BUFFER) {
            rko_log(kFunc, "ELF block message of %u bytes is too short", msgLen);
            result.code = LOAD_ERR_SHORT_MSG;
        } else {
            result.code = data_block(msg, msgLen, &result.handle, &result);
        }
    } else {
        result.code = LOAD_ERR_DATA_TYPE;
    }

    bool withList = result.code == LOAD_ERR_UNRESOLVED && result.unresList[0] != 0;
    UINT32 len = withList ? LOAD_FULL_REPLY_LEN : LOAD_SHORT_REPLY_LEN;
    memset(reply, 0, len);
    LOAD_HDR rh = {LOAD_MSG_REPLY, dataType, 0, len - LOAD_HDR_SIZE};
    loadPutHdr(reply, &rh);
    LOAD_STD_REPLY sr = {result.code, result.handle, 0};
    loadPutStdReply(reply, &sr);
    if (withList)
        memcpy(reply + LOAD_REPLY_UNRES, result.unresList, LOAD_UNRES_LIST_SIZE);
    return len;
}
