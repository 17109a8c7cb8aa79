// The information server's answer: its 552 bytes, the echoed header, the board's identity, and
// the requests it does not answer.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "kfixture.h"
#include "plat/be.h"
#include "qzinfo.h"
#include "rko/sysinfo.h"

namespace {

std::vector<uint8_t> request(uint32_t func, uint32_t type, uint32_t key, size_t len = 36)
{
    // Built at full length and cut afterwards, so a short request still holds its first words: len
    // 20 keeps func, type and key.
    std::vector<uint8_t> r(36, 0);
    be_put32(&r[0], func);
    be_put32(&r[4], type);
    be_put32(&r[8], key);
    r.resize(len);
    return r;
}

class InfoTest : public kfx::KernelTest {};

TEST_F(InfoTest, TheAnswerCarriesTheBoardsIdentityAndEchoesTheKey)
{
    // The 0xEE fill shows that the zeros expected at offsets 12 and 548 were really written, and
    // err starts at 1 so that a task that never ran fails the check.
    std::vector<uint8_t> rsp(QZINFO_RSP_SIZE, 0xEE);
    UINT32 err = 1, param = 0;
    kfx::spawn_fn("$info", 29, [&] {
        sysi_init();
        SYSINFO *si = sysinfoGet();
        si->general.cpnum = 3;
        si->general.sys_id = 0x950;
        si->general.serial_num = 123456;
        si->kernel.kernel_ver = 18;
        si->kernel.kernel_rev = 3;
        si->cpu.fan_state = 1;
        si->time.epoch_secs = 1000;
        std::vector<uint8_t> req = request(1, 1, 0xCAFEF00D);
        err = qzinfo_system_info(req.data(), req.size(), rsp.data(), &param);
    });
    kfx::run();
    ASSERT_EQ(err, 0u);
    struct Field {
        uint32_t off, value;
    };
    // The key is expected twice, at 8 and 44, and the words at 36 and 40 equal the request's func
    // and type. Offsets 72 to 292 hold the values planted in the task.
    const Field fields[] = {{0, 1},    {4, 2},       {8, 0xCAFEF00D}, {12, 0},   {36, 1},
                            {40, 1},   {44, 0xCAFEF00D}, {72, 3},    {76, 0x950}, {80, 123456},
                            {84, 18},  {88, 3},      {224, 1000},     {292, 1},  {548, 0}};
    for (const Field &f : fields)
        EXPECT_EQ(be_get32(&rsp[f.off]), f.value) << f.off;
}

TEST_F(InfoTest, BadRequestsAreNotAnsweredAndAShortOneIs)
{
    struct Case {
        std::vector<uint8_t> req;
        UINT32 err, param, errorcode, errorparam;
    };
    // For a refusal, param is expected to be the refused value: type 2, then func 2. The 20-byte
    // request is answered instead, with the error code and its length inside the answer.
    std::vector<Case> cases = {
        {request(1, 2, 5), QZINFO_ERR_MSGTYPE, 2, 0, 0},
        {request(2, 1, 5), QZINFO_ERR_MSGFUNC, 2, 0, 0},
        {request(1, 1, 5, 20), 0, 0, QZINFO_ERR_SHORT, 20},
    };
    std::vector<std::vector<uint8_t>> rsp(cases.size(), std::vector<uint8_t>(QZINFO_RSP_SIZE));
    std::vector<UINT32> err(cases.size()), param(cases.size());
    kfx::spawn_fn("$info", 29, [&] {
        sysi_init();
        for (size_t i = 0; i < cases.size(); i++)
            err[i] = qzinfo_system_info(cases[i].req.data(), cases[i].req.size(), rsp[i].data(),
                                        &param[i]);
    });
    kfx::run();
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(err[i], cases[i].err) << i;
        // For a refused request only param is compared; the answer buffer is not looked at.
        if (err[i] != 0) {
            EXPECT_EQ(param[i], cases[i].param) << i;
            continue;
        }
        EXPECT_EQ(be_get32(&rsp[i][12]), cases[i].errorcode) << i;
        EXPECT_EQ(be_get32(&rsp[i][16]), cases[i].errorparam) << i;
        // The key lies in bytes 8 to 11, within the 20 received, so even the short request gets it
        // echoed.
        EXPECT_EQ(be_get32(&rsp[i][8]), 5u) << i;
        EXPECT_EQ(be_get32(&rsp[i][44]), 5u) << i;
    }
}

}  // namespace
