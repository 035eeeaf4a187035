// SPDX-License-Identifier: GPL-3.0-or-later
// Asks the running korvel.exe window, from inside Wine, what a user's keys did
// to it, waiting (boundedly) until it holds:
//   window_probe focus CONTROL    the keyboard focus is on CONTROL (a component name)
//   window_probe log TEXT         the log reads TEXT ("|" for a line break)
//   window_probe nothing-selected the log has no text selected
//   window_probe dialog           a dialog of the window's is open
//   window_probe no-dialog        none is
//   window_probe debugger TEXT    the debugger panel's status line starts with TEXT
//   window_probe running          an operation runs (its progress bar is shown)
// Exit status 0 when it holds within a minute, 1 with what it saw instead.
//   window_probe no-menu          for a second on end, no menu is being tracked
//                                 by the keyboard or the mouse (menu mode)
//   window_probe operation TEXT   waits for an operation to start and to end;
//                                 prints how long it ran, in seconds, and the
//                                 seconds a dialog of the window's was open in
//                                 it; fails unless the log gained TEXT meanwhile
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

HWND WaitForWindow() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    HWND window = nullptr;
    while ((window = Find(L"TKorvelClass")) == nullptr && std::chrono::steady_clock::now() < deadline)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    return window;
}

bool OperationRunning(HWND window) {
    return IsWindowVisible(GetDlgItem(window, KorvelWindow::ControlId(Cid::ProgressBarFlash))) != FALSE;
}

bool DialogOpen(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return Find(L"#32770", process) != nullptr;
}

int NoMenuForASecond() {
    HWND window = WaitForWindow();
    if (window == nullptr) {
        std::printf("window_probe no-menu: found no Korvel window\n");
        return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
        if ((info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)) != 0 ||
            info.hwndMenuOwner != nullptr) {
            std::printf("window_probe no-menu: found the window in menu mode\n");
            return 1;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return 0;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = 0; !part.empty() && (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

int TimeOperation(const std::string& logged) {
    HWND window = WaitForWindow();
    if (window == nullptr) {
        std::printf("window_probe operation: found no Korvel window\n");
        return 1;
    }
    HWND log = GetDlgItem(window, KorvelWindow::ControlId(Cid::MemoLog));
    // Another process's control: asked for its text, not its caption.
    const auto logText = [&] {
        std::wstring text(static_cast<size_t>(SendMessageW(log, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
        text.resize(
            static_cast<size_t>(SendMessageW(log, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
        return Utf8(text);
    };
    const size_t before = Count(logText(), logged);
    using Clock = std::chrono::steady_clock;
    const auto wait = [](const std::function<bool()>& done, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!done())
            if (Clock::now() > deadline || MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT) == WAIT_FAILED)
                return false;
        return true;
    };
    if (!wait([&] { return OperationRunning(window); }, 60)) {
        std::printf("window_probe operation: no operation started\n");
        return 1;
    }
    const auto start = Clock::now();
    Clock::duration dialogTime{};
    auto last = start;
    bool dialog = false;
    const bool ended = wait(
        [&] {
            const auto now = Clock::now();
            if (dialog) dialogTime += now - last;
            last = now;
            dialog = DialogOpen(window);
            return !OperationRunning(window);
        },
        300);
    const std::chrono::duration<double> seconds = Clock::now() - start;
    const std::chrono::duration<double> dialogSeconds = dialogTime;
    if (!ended) {
        std::printf("window_probe operation: still running after %.3f s\n", seconds.count());
        return 1;
    }
    std::printf("%.3f %.3f\n", seconds.count(), dialogSeconds.count());
    if (Count(logText(), logged) > before) return 0;
    const std::string text = logText();
    std::printf("window_probe operation: the log did not gain \"%s\" but ends \"%s\"\n", logged.c_str(),
                text.substr(text.size() > 300 ? text.size() - 300 : 0).c_str());
    return 1;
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
    if (what == "no-menu") return NoMenuForASecond();
    if (what == "operation") return TimeOperation(argument);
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
    } else if (what == "running") {
        holds = [&](HWND window) {
            seen = OperationRunning(window) ? "an operation" : "no operation";
            return OperationRunning(window);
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
