// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command line: the Qt window takes Qt's own options besides the
// program's, the Win32 window only the program's.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace korvel::app {
namespace {

TEST(WindowCommandLine, EachToolkitTakesItsOptionsAndRefusesTheRest) {
    struct Case {
        std::vector<const char*> args;
        Launch qt, win32;
    };
    const Case cases[] = {
        {{}, Launch::Window, Launch::Window},
        {{"--simulator"}, Launch::Window, Launch::Window},
        {{"--simulator-flash", "board.bin"}, Launch::Window, Launch::Window},
        {{"--simulator-flash=board.bin", "--simulator"}, Launch::Window, Launch::Window},
        {{"--version"}, Launch::Version, Launch::Version},
        {{"--simulator", "--help"}, Launch::Help, Launch::Help},
        {{"-platform", "offscreen"}, Launch::Window, Launch::UsageError},
        {{"-reverse"}, Launch::Window, Launch::UsageError},
        {{"--simulator-flash"}, Launch::UsageError, Launch::UsageError},
        {{"--verbose"}, Launch::UsageError, Launch::UsageError},
        {{"board.hex"}, Launch::UsageError, Launch::UsageError},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"korvel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int argc = static_cast<int>(argv.size());
        const LaunchChoice qt = ChooseLaunch(argc, argv.data(), WindowToolkit::Qt);
        const LaunchChoice win32 = ChooseLaunch(argc, argv.data(), WindowToolkit::Win32);
        SCOPED_TRACE(argc > 1 ? argv[1] : "(none)");
        EXPECT_EQ(qt.launch, c.qt);
        EXPECT_EQ(win32.launch, c.win32);
        // A usage error is one line.
        if (win32.launch == Launch::UsageError) {
            EXPECT_FALSE(win32.error.empty());
            EXPECT_EQ(win32.error.find('\n'), std::string::npos);
        }
    }
    EXPECT_NE(WindowHelp(WindowToolkit::Qt).find("-platform"), std::string::npos);
    EXPECT_EQ(WindowHelp(WindowToolkit::Win32).find("Qt"), std::string::npos);
}

}  // namespace
}  // namespace korvel::app
