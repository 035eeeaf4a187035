// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_start.h"

#include <exception>

#include "ports/port_backends.h"
#include "sim/backend/sim_backend.h"
#include "text/version.h"

namespace korvel::app {

std::optional<int> AnswerWithoutWindow(int argc, const char* const* argv, WindowToolkit toolkit,
                                       const std::function<void(bool error, const std::string& text)>& write) {
    const LaunchChoice choice = ChooseLaunch(argc, argv, toolkit);
    switch (choice.launch) {
        case Launch::Help: write(false, WindowHelp(toolkit)); return 0;
        case Launch::Version: write(false, text::VersionText("korvel")); return 0;
        case Launch::UsageError:
            // As korvel-cli's; the Win32 window's goes to a console it borrows, on one line.
            write(true,
                  "korvel: " + choice.error +
                      (toolkit == WindowToolkit::Qt ? "\nПодробнее: korvel --help\n" : "; справка: korvel --help\n"));
            return 2;
        case Launch::Window: break;
    }
    return std::nullopt;
}

int RunWindow(int argc, const char* const* argv, const WindowHooks& hooks) {
    int status = 0;
    try {
        ports::InstallPortBackends();
        // A flash file that cannot be used leaves the virtual board out; the log says why.
        std::shared_ptr<sim::SimControls> simulator;
        std::string simulatorError;
        if (const auto options = sim::SimulatorFromCommandLine(argc, argv)) {
            auto enabled = sim::EnableSimulator(*options);
            if (enabled)
                simulator = enabled.value().controls;
            else
                simulatorError = enabled.error();
        }
        hooks.run(simulator, simulatorError);
        // The window has closed the device, which saved the virtual board's
        // flash; its log is gone, so a failure of that save gets a box.
        if (simulator)
            if (const std::string error = simulator->TakeFlashError(); !error.empty()) hooks.warning(error);
    } catch (const std::exception& e) {
        hooks.fatal(e.what());
        status = 1;
    } catch (...) {
        hooks.fatal({});
        status = 1;
    }
    sim::DisableSimulator();
    return status;
}

}  // namespace korvel::app
