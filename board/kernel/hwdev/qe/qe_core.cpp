// QE start-up and the communication-processor commands.
#include "plat/dev.h"
#include "plat/regmap/qe.h"
#include "rko/hwstream.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/qe.h"
#include "rko/task.h"

namespace {

// Brings the QUICC Engine up and passes commands to its communication processor. m8568_qe_init
// runs the start-up steps in order and skips the rest after the first failure. Commands share one
// register: its flag bit is written to start a command and reads clear once the command is
// finished. qeIssueCmd and qeAssignPage poll that flag in a bounded loop, while qeSetMccCommand
// waits through the task layer.
const UINT32 kSdmaAreaOffset = 0x4000;
const UINT32 kSdmaAreaSize = 3072;
const UINT32 kSdmaAreaAlign = 4096;
const UINT32 kMccWaitUs = 250000;
const UINT32 kMccCheckUs = 25000;
const UINT32 kAssignPage = 0x12;

void sync()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

UINT32 cp(UINT32 off)
{
    return mpcGetCP() + off;
}

UINT32 sdma(UINT32 off)
{
    return mpcGetSDMA() + off;
}

// Polls the command flag until it clears, using up *polls; true when it cleared.
bool flag_clears(UINT32 *polls)
{
    // The count belongs to the caller, so the two waits of qeIssueCmd share one budget: if the
    // first takes 4 polls, the second has 9996 left.
    while (*polls < QE_CMD_POLLS) {
        (*polls)++;
        if (!(plat_reg_read32(cp(QE_CP_CECR)) & QE_CECR_FLG))
            return true;
    }
    return false;
}

UINT32 mcc_wait(const char *funcName)
{
    UINT32 st = rko_task_wait(kMccWaitUs, kMccCheckUs, mccWaitCommandCheck, nullptr, 0);
    if (st != 0)
        rko_log(funcName, "ERROR 0x%08X while waiting for MCC command to complete", st);
    return st;
}

}  // namespace

extern "C" UINT32 qeSdmaInit(void)
{
    plat_reg_write32(sdma(QE_SDMA_SDTR1), 0);
    plat_reg_write32(sdma(QE_SDMA_SDTR2), 0);
    // Moving the shared bump base pins the area at 0x4000, right behind the MCC channel parameters
    // (256 x 64 bytes from 0). The allocator rounds 3072 up to the 4096 alignment, so the base
    // ends at 0x5000.
    qe_muram_alloc_base = kSdmaAreaOffset;
    UINT32 off = qe_muram_alloc("qeSdmaInit", kSdmaAreaSize, kSdmaAreaAlign);
    if (off == QE_MURAM_NONE)
        return QE_ERR_MURAM_FULL;
    plat_reg_write32(sdma(QE_SDMA_SDEBCR), off & 0x01FFFFFFu);
    plat_reg_write32(sdma(QE_SDMA_SDSR), plat_reg_read32(sdma(QE_SDMA_SDSR)) | 0x03000000u);
    plat_reg_write32(sdma(QE_SDMA_SDMR), 0x8000A000u);
    return 0;
}

extern "C" UINT32 qe_HSL_init(void)
{
    static const UINT32 iram_offsets[] = {QE_IRAM_START_WORD};
    return mpc8568qe_loadUCode(ucode, QE_UCODE_BYTES, iram_offsets, ucode_traps, QE_UCODE_TRAPS);
}

extern "C" UINT32 m8568_qe_init(void)
{
    qe_muram_alloc_base = 8;
    qe_muram_clean();
    qe_mcc_forget_areas();
    ss7_qe_comm_forget();
    qe_snums_init();
    UINT32 st = qeSdmaInit();
    if (st == 0)
        st = qeIntcInit();
    if (st == 0)
        st = qe_HSL_init();
    // The pins are set up last, so a failed microcode load leaves them untouched.
    if (st == 0)
        qe_config_ioports();
    return st;
}

extern "C" UINT32 qeIssueCmd(UINT32 cmd, UINT32 subCode, UINT32 mcn, UINT32 data)
{
    UINT32 polls = 0;
    if (!flag_clears(&polls)) {
        rko_log_exc("qeIssueCmd", "cmd cannot be issued, prev cmd doesn't get over, cecr=0x%x",
                    plat_reg_read32(cp(QE_CP_CECR)));
        return 1;
    }
    // A reset goes out alone: subCode, mcn and data are ignored.
    if (cmd == QE_CECR_RESET) {
        plat_reg_write32(cp(QE_CP_CECR), QE_CECR_RESET | QE_CECR_FLG);
    } else {
        // The data has to be in place before the flag starts the command; the fence keeps the two
        // writes in that order.
        plat_reg_write32(cp(QE_CP_CECDR), data);
        sync();
        plat_reg_write32(cp(QE_CP_CECR), cmd | QE_CECR_FLG | subCode | mcn);
    }
    if (!flag_clears(&polls)) {
        rko_log_exc("qeIssueCmd", "Issue cmd failed, flg bit doesn't clear, cecr=0x%x",
                    plat_reg_read32(cp(QE_CP_CECR)));
        return 1;
    }
    return 0;
}

extern "C" void qeReset(void)
{
    qeIssueCmd(QE_CECR_RESET, 0, 0, 0);
}

extern "C" UINT32 qeAssignPage(UINT32 snum, UINT32 pRamBase)
{
    plat_reg_write32(cp(QE_CP_CECDR), pRamBase);
    // The SNUM sits from bit 17 up: SNUM 4 contributes 0x80000.
    plat_reg_write32(cp(QE_CP_CECR), snum << 17 | kAssignPage | QE_CECR_FLG);
    sync();
    UINT32 polls = 0;
    if (!flag_clears(&polls)) {
        rko_log_exc("qeAssignPage", "Assign page cmd failed, flg bit doesn't clear");
        return 1;
    }
    return 0;
}

extern "C" UINT32 qeSetMccCommand(const char *funcName, UINT32 command)
{
    static const UINT32 opcode[] = {0, 0, 1, 2, 4, 9, 0x11};  // by pseudo-command 1-6
    // Waiting first keeps a command still in progress from being overwritten; the wait at the end
    // means that 0 is returned only after this one has finished.
    UINT32 st = mcc_wait(funcName);
    if (st != 0)
        return st;
    UINT32 pseudo = command & 0x3Fu;
    if (pseudo < 1 || pseudo > 6) {
        rko_log(funcName, "ERROR invalid pseudo cammand [0x%02x]", pseudo);
        return 1;
    }
    // Only the low six bits are translated, the rest passes through: pseudo-command 5 goes out as
    // opcode 9.
    plat_reg_write32(cp(QE_CP_CECR), (command & ~0x3Fu) | opcode[pseudo] | QE_CECR_FLG);
    sync();
    return mcc_wait(funcName);
}
