// connmgr's senders: each record as its image in a request of the management transport
// (mgmt/mgmtreq.h) to the SCCP task's board channel 30, one request per board at a time; the
// result is the confirm's (elmntInst2) or the transport's own.
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "cnm_image.h"
#include "mgmt/connmgr.h"
#include "mgmt/mgmtreq.h"
#include "sp_img.h"

int bSccpMgmtDebug = 0;

namespace {

using namespace connmgr;

constexpr uint8_t kCfgReq = 0x3C;
// The request: host header, start, end, then the layer's content: the event, two octets it
// does not read, the image. The confirm: the same header, start, end, then the content (event at
// its start) with the image from data octet 4.
constexpr unsigned kData = 12;
constexpr unsigned kReqImg = kData + SP_REQ_IMG_OFF;
constexpr unsigned kAnsImg = kData + 4;
constexpr unsigned kAnsLen = kData + SP_ANS_END;
// the request as long as the confirm, so that the whole answer comes back over it (the board
// reads up to the end index only)
constexpr unsigned kReqLen = kAnsLen;

bool IsAnswer(const uint8_t *request, const uint8_t *reply, size_t length)
{
    if (length < kAnsImg + SP_HDR_LEN)
        return false;
    unsigned start = reply[mgmt::kOffStart] << 8 | reply[mgmt::kOffStart + 1];
    if (kData + start >= length || reply[kData + start] != kCfgReq + 1)
        return false;
    // about the same element and instance
    return memcmp(reply + kAnsImg + SP_HDR_ELMNT, request + kReqImg + SP_HDR_ELMNT, 4) == 0;
}

uint32_t Result(const uint8_t *reply, size_t, bool)
{
    return cmImgGetU16(reply + kAnsImg, SP_HDR_ELMNTINST2);
}

const mgmt::MgmtLib kSccp = {
    1, SCCP_MAX_BOARD, false, 30, kReqLen, SP_REQ_LEN, 1024, kAnsLen,
    SCCP_BOARD, SCCP_UNINIT, SCCP_DRIVER,
    {mgmt::Via::Code, SCCP_DRIVER},  // send failed
    {mgmt::Via::Code, SCCP_TIMEOUT}, // time-out
    {mgmt::Via::Code, SCCP_DRIVER},  // wait error
    {mgmt::Via::Code, SCCP_DRIVER},  // other wait result
    {mgmt::Via::Code, SCCP_TIMEOUT}, // nothing (or too little) came
    IsAnswer, Result,
};

mgmt::Table gBoards;
std::mutex gLock[mgmt::kBoards]; // one request per board at a time

void Dump(const char *what, const uint8_t *img)
{
    if (!bSccpMgmtDebug)
        return;
    printf("%s", what);
    for (unsigned k = 0; k < SP_MNGMT_LEN; k++)
        printf("%s%02X", k % 32 == 0 ? "\n    " : " ", img[k]);
    printf("\n");
}

template <typename F>
uint32_t Send(uint32_t board, uint16_t elmnt, uint16_t inst1, F put, uint8_t *back = nullptr)
{
    if (board < kSccp.boardMin || board > kSccp.boardMax)
        return SCCP_BOARD;
    std::lock_guard<std::mutex> g(gLock[board]);
    uint8_t b[1024] = {};
    uint8_t *img = b + kReqImg;
    PutHeader(img, {SP_TCFG, static_cast<uint8_t>(board), elmnt, inst1, 0});
    put(img);
    Dump("SCCP management request:", img);
    uint32_t r = mgmt::Send(kSccp, gBoards, board, b, kCfgReq);
    if (bSccpMgmtDebug) {
        printf("SCCP management answer: %u\n", r);
        if (r != SCCP_TIMEOUT && r != SCCP_DRIVER && r != SCCP_UNINIT)
            Dump("SCCP management confirm:", b + kAnsImg);
    }
    if (back != nullptr && r != SCCP_TIMEOUT && r != SCCP_DRIVER && r != SCCP_UNINIT)
        memcpy(back, b + kAnsImg, SP_MNGMT_LEN);
    return r;
}

} // namespace

extern "C" {

uint32_t SccpMgmtInit(uint32_t board, uint8_t srcch, uint32_t option)
{
    if (board < kSccp.boardMin || board > kSccp.boardMax)
        return SCCP_BOARD;
    std::lock_guard<std::mutex> g(gLock[board]);
    return mgmt::Init(kSccp, gBoards, board, srcch, option);
}

uint32_t SccpMgmtTerm(uint32_t board)
{
    if (board < kSccp.boardMin || board > kSccp.boardMax)
        return SCCP_BOARD;
    std::lock_guard<std::mutex> g(gLock[board]);
    return mgmt::Term(kSccp, gBoards, board);
}

uint32_t SccpSetGenCfg(uint32_t board, const SccpGenCfg *cfg)
{
    if (cfg == nullptr)
        return SCCP_NULLPTR;
    SccpGenCfg c = *cfg;
    if (c.smEntity == 0 && board < mgmt::kBoards)
        c.smEntity = gBoards.entry[board].srcch; // the layer's reports to this host channel
    return Send(board, STGEN, 0, [&](uint8_t *img) { PutGen(c, img); });
}

uint32_t SccpSetUSapCfg(uint32_t board, const SccpUSapCfg *cfg, uint16_t sap)
{
    if (cfg == nullptr)
        return SCCP_NULLPTR;
    return Send(board, STSAP, sap, [&](uint8_t *img) { PutUSap(*cfg, img); });
}

uint32_t SccpSetNSapCfg(uint32_t board, const SccpNSapCfg *cfg, uint16_t nsap)
{
    if (cfg == nullptr)
        return SCCP_NULLPTR;
    return Send(board, STNSAP, nsap,
                [&](uint8_t *img) { PutNSap(*cfg, img, static_cast<uint8_t>(board)); });
}

uint32_t SccpSetAddrCfg(uint32_t board, const SccpAddrMapCfg *cfg)
{
    if (cfg == nullptr)
        return SCCP_NULLPTR;
    return Send(board, STADRMAP, 0, [&](uint8_t *img) { PutAddrMap(*cfg, img); });
}

uint32_t SccpSetRteCfg(uint32_t board, const SccpRouteCfg *cfg)
{
    if (cfg == nullptr)
        return SCCP_NULLPTR;
    return Send(board, STROUT, 0, [&](uint8_t *img) { PutRoute(*cfg, img); });
}

} // extern "C"

namespace connmgr {

uint32_t ReadBack(uint32_t board, uint8_t *image)
{
    if (image == nullptr)
        return SCCP_NULLPTR;
    return Send(board, cmImgGetU16(image, SP_HDR_ELMNT), cmImgGetU16(image, SP_HDR_ELMNTINST1),
                [&](uint8_t *img) {
                    memcpy(img + SP_HDR_LEN, image + SP_HDR_LEN, SP_MNGMT_LEN - SP_HDR_LEN);
                    cmImgSetU16(img, SP_HDR_ELMNTINST3, 1);
                },
                image);
}

void GenImage(const SccpGenCfg &c, uint8_t *image)
{
    PutHeader(image, {SP_TCFG, 0, STGEN, 0, 0});
    PutGen(c, image);
}

void USapImage(const SccpUSapCfg &c, uint16_t sap, uint8_t *image)
{
    PutHeader(image, {SP_TCFG, 0, STSAP, sap, 0});
    PutUSap(c, image);
}

void NSapImage(const SccpNSapCfg &c, uint16_t nsap, uint8_t inst, uint8_t *image)
{
    PutHeader(image, {SP_TCFG, inst, STNSAP, nsap, 0});
    PutNSap(c, image, inst);
}

void AddrImage(const SccpAddrMapCfg &c, uint8_t *image)
{
    PutHeader(image, {SP_TCFG, 0, STADRMAP, 0, 0});
    PutAddrMap(c, image);
}

void RouteImage(const SccpRouteCfg &c, uint8_t *image)
{
    PutHeader(image, {SP_TCFG, 0, STROUT, 0, 0});
    PutRoute(c, image);
}

} // namespace connmgr
