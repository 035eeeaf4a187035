// SPDX-License-Identifier: GPL-3.0-or-later
// korvel.exe: the main window in plain Win32. --simulator (or
// KORVEL_SIMULATOR=1) adds the virtual board to the device menu; --help and
// --version answer without a window.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "app/win32/launch_output.h"
#include "app/win32/main_window.h"
#include "app/win32/win32_text.h"
#include "app/window_start.h"

namespace {

using korvel::app::win32::Utf8;
using korvel::app::win32::Wide;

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
    const int argc = static_cast<int>(argv.size());
    if (const auto answered = korvel::app::AnswerWithoutWindow(
            argc, argv.data(), korvel::app::WindowToolkit::Win32, [](bool error, const std::string& text) {
                korvel::app::win32::WriteLaunchText(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, text);
            }))
        return *answered;
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    korvel::app::WindowHooks hooks;
    hooks.run = [](std::shared_ptr<korvel::sim::SimControls> simulator, const std::string& simulatorError) {
        korvel::app::win32::KorvelWindow window;
        window.Form().SetSimulator(std::move(simulator));
        if (!simulatorError.empty()) window.Form().LogMessage(simulatorError);
        window.Show(SW_SHOWNORMAL);
        window.Run();
    };
    hooks.warning = [](const std::string& text) {
        MessageBoxW(nullptr, Wide(text).c_str(), L"Korvel", MB_OK | MB_ICONWARNING);
    };
    hooks.fatal = [](const std::string& text) {
        MessageBoxW(nullptr, Wide(text).c_str(), L"Korvel", MB_OK | MB_ICONERROR);
    };
    return korvel::app::RunWindow(argc, argv.data(), hooks);
}
