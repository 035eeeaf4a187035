// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both windows' programs do around their window: answer the command
// line, install the device backends and the virtual board it asks for, run
// the window, and report what could not be shown in it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "sim/backend/sim_controls.h"

namespace korvel::app {

// --help, --version or a wrong option answered through `write` (`error` for a
// usage error), with the exit code; none when the window is to be shown.
std::optional<int> AnswerWithoutWindow(int argc, const char* const* argv, WindowToolkit toolkit,
                                       const std::function<void(bool error, const std::string& text)>& write);

struct WindowHooks {
    // Makes, shows and runs the window until it closes: the virtual board's
    // controls (null without one) and why it could not be enabled.
    std::function<void(std::shared_ptr<sim::SimControls> simulator, const std::string& simulatorError)> run;
    // A box after the window has gone (its log with it).
    std::function<void(const std::string& text)> warning;
    // A box for what ended the program.
    std::function<void(const std::string& text)> fatal;
};

// The exit code: 0, or 1 when something was thrown.
int RunWindow(int argc, const char* const* argv, const WindowHooks& hooks);

}  // namespace korvel::app
