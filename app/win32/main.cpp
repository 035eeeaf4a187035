// SPDX-License-Identifier: GPL-3.0-or-later
// korvel.exe: the main window in plain Win32. --simulator (or
// KORVEL_SIMULATOR=1) adds the virtual board to the device menu; --help and
// --version answer without a window.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/win32/launch_output.h"
#include "app/win32/main_window.h"
#include "app/win32/win32_text.h"
#include "device/simulator_notes.h"
#include "ports/port_backends.h"
#include "sim/device/sim_backend.h"
#include "text/version.h"

namespace {

using korvel::app::win32::Utf8;
using korvel::app::win32::Wide;

void ShowFatal(const std::string& message) {
    MessageBoxW(nullptr, Wide(message).c_str(), L"Korvel", MB_OK | MB_ICONERROR);
}

// The arguments as UTF-8, whatever the system's code page.
std::vector<std::string> Arguments() {
    int count = 0;
    std::vector<std::string> arguments;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
        LocalFree(wide);
    }
    return arguments;
}

}  // namespace

int main() {
    const std::vector<std::string> arguments = Arguments();
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    using korvel::app::Launch;
    using korvel::app::win32::WriteLaunchText;
    const auto choice =
        korvel::app::ChooseLaunch(static_cast<int>(argv.size()), argv.data(), korvel::app::WindowToolkit::Win32);
    switch (choice.launch) {
        case Launch::Help:
            WriteLaunchText(STD_OUTPUT_HANDLE, korvel::app::WindowHelp(korvel::app::WindowToolkit::Win32));
            return 0;
        case Launch::Version: WriteLaunchText(STD_OUTPUT_HANDLE, korvel::text::VersionText("korvel")); return 0;
        case Launch::UsageError:
            WriteLaunchText(STD_ERROR_HANDLE, "korvel: " + choice.error + "; справка: korvel --help\n");
            return 2;
        case Launch::Window: break;
    }
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    int status = 0;
    try {
        korvel::ports::InstallPortBackends();
        // A flash file that cannot be used leaves the virtual board out; the log says why.
        std::string simulatorError;
        if (const auto simulator = korvel::device::SimulatorFromCommandLine(static_cast<int>(argv.size()), argv.data()))
            simulatorError = korvel::device::EnableSimulator(*simulator).error();
        {
            korvel::app::win32::KorvelWindow window;
            if (!simulatorError.empty()) window.Form().LogMessage(simulatorError);
            window.Show(SW_SHOWNORMAL);
            window.Run();
        }
        // The window has closed the device, which saved the virtual board's
        // flash; its log is gone, so a failure of that save gets a box.
        if (const std::string error = korvel::device::TakeSimulatorFlashError(); !error.empty())
            MessageBoxW(nullptr, Wide(error).c_str(), L"Korvel", MB_OK | MB_ICONWARNING);
    } catch (const std::exception& e) {
        ShowFatal(e.what());
        status = 1;
    } catch (...) {
        ShowFatal({});
        status = 1;
    }
    korvel::device::DisableSimulator();
    return status;
}
