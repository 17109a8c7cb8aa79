// The launcher's options as this build made it: the driver daemon, the board command, the tools
// and the modules it built (qzlaunch's QZ_LAUNCH_* compile definitions, which the command and the
// end-to-end tests share), so that everything starts boards the same way.
#pragma once

#include <string>

#include "launcher.h"

namespace qzlaunch {

inline Options BuiltOptions(const std::string &runDir)
{
    Options o;
    o.runDir = runDir;
    o.daemon = QZ_LAUNCH_DAEMON;
    o.boardCmd = QZ_LAUNCH_BOARD_CMD;
    o.toolDir = QZ_LAUNCH_TOOL_DIR;
    o.moduleDir = QZ_LAUNCH_MODULE_DIR;
    return o;
}

// The same with the reports (a board process ending, steps run) kept quiet, as tests want them.
inline Options QuietOptions(const std::string &runDir)
{
    Options o = BuiltOptions(runDir);
    o.report = [](const std::string &) {};
    return o;
}

} // namespace qzlaunch
