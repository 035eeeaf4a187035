// SPDX-License-Identifier: GPL-3.0-or-later
// Asks the running korvel.exe window, from inside Wine, what a user's keys did
// to it, waiting (boundedly) until it holds:
//   window_probe focus CONTROL    the keyboard focus is on CONTROL (a component name)
//   window_probe log TEXT         the log reads TEXT ("|" for a line break)
//   window_probe nothing-selected the log has no text selected
//   window_probe dialog           a dialog of the window's is open
//   window_probe no-dialog        none is
//   window_probe debugger TEXT    the debugger panel's status line starts with TEXT
// Exit status 0 when it holds within a minute, 1 with what it saw instead.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/logic/components.h"
#include "app/win32/debug_panel.h"
#include "app/win32/main_window.h"
#include "app/win32/win32_text.h"

namespace {

using korvel::app::Cid;
using korvel::app::win32::DebugPanel;
using korvel::app::win32::KorvelWindow;
using korvel::app::win32::Utf8;

struct Search {
    const wchar_t* className;
    DWORD process = 0;  // 0: any
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM state) {
    auto* search = reinterpret_cast<Search*>(state);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (std::wstring(name) == search->className && IsWindowVisible(hwnd) &&
        (search->process == 0 || search->process == process)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND Find(const wchar_t* className, DWORD process = 0) {
    Search search{className, process};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring Text(HWND control) {
    wchar_t text[1024] = {};
    SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string NameOf(HWND window, HWND control) {
    if (control == nullptr) return "nothing";
    if (control == window) return "the window itself";
    for (int id = 0; id <= static_cast<int>(Cid::N15); ++id)
        if (GetDlgItem(window, KorvelWindow::ControlId(static_cast<Cid>(id))) == control)
            return korvel::app::ComponentName(static_cast<Cid>(id));
    return "another window";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string what = argv[1];
    // The text as typed, in UTF-8: the narrow arguments come in the ANSI code page.
    std::string argument;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        if (count > 2) argument = Utf8(wide[2]);
        LocalFree(wide);
    }
    std::string seen;
    std::function<bool(HWND)> holds;
    if (what == "focus") {
        holds = [&](HWND window) {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
            seen = "the focus on " + NameOf(window, info.hwndFocus);
            return NameOf(window, info.hwndFocus) == argument;
        };
    } else if (what == "log" || what == "nothing-selected") {
        holds = [&](HWND window) {
            HWND log = GetDlgItem(window, KorvelWindow::ControlId(Cid::MemoLog));
            const auto selection = static_cast<DWORD>(SendMessageW(log, EM_GETSEL, 0, 0));
            std::string text = Utf8(Text(log));
            for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "|");
            seen = "the log \"" + text + "\", selected " + std::to_string(LOWORD(selection)) + ".." +
                   std::to_string(HIWORD(selection));
            return what == "log" ? text == argument : LOWORD(selection) == HIWORD(selection);
        };
    } else if (what == "dialog" || what == "no-dialog") {
        holds = [&](HWND window) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            const bool open = Find(L"#32770", process) != nullptr;
            seen = open ? "a dialog" : "no dialog";
            return open == (what == "dialog");
        };
    } else if (what == "debugger") {
        holds = [&](HWND window) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            HWND panel = Find(L"KorvelDebugPanel", process);
            const std::string status = panel ? Utf8(Text(GetDlgItem(panel, DebugPanel::kStatusId))) : "";
            seen = panel ? "the debugger's status \"" + status + "\"" : "no debugger panel";
            return panel != nullptr && status.rfind(argument, 0) == 0;
        };
    } else {
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        HWND window = Find(L"TKorvelClass");
        if (window == nullptr) {
            seen = "no Korvel window";
        } else if (holds(window)) {
            return 0;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        // Polls the other program's state: there is nothing to wait on across processes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    std::printf("window_probe %s %s: found %s\n", what.c_str(), argument.c_str(), seen.c_str());
    return 1;
}
