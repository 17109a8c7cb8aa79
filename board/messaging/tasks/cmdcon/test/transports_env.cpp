// The messaging test program's composition: its "$console" starts with the socket layer's
// transports and snapshot mode, as in the kernel image (the kernel's own test programs have
// neither).
#include <gtest/gtest.h>

#include "rko/boardsvc.h"

namespace {

class ConsoleTransports : public ::testing::Environment {
public:
    void SetUp() override { rko_console_transports_install(&rko_vsock_console_transports); }
    void TearDown() override { rko_console_transports_install(nullptr); }
};

const ::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new ConsoleTransports);

}  // namespace
