// SPDX-License-Identifier: GPL-3.0-or-later
// korvel.exe as the user starts it: `korvel.exe --simulator` opens "Korvel 2.0"
// with the form's client area, a fixed border without Maximize, centred, with
// its menu bar and status bar, and closes with exit status 0. --version,
// --help and a wrong option answer without a window. (Real keys typed into
// it: window_keys_test.sh.)
#include <gtest/gtest.h>
// windows.h before the headers that build on it.
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/logic/components.h"
#include "app/win32/main_window.h"
#include "tests/win32/process.h"
#include "text/version.h"

namespace {

using korvel::app::Cid;
using korvel::app::win32::KorvelWindow;
using korvel::test_support::WindowsPath;

constexpr auto kPatience = std::chrono::seconds(60);

struct Found {
    DWORD process;
    const wchar_t* className;
    HWND window = nullptr;
};

BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM state) {
    auto* found = reinterpret_cast<Found*>(state);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (process == found->process && std::wstring(className) == found->className && IsWindowVisible(hwnd)) {
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// korvel.exe with its window up, ended when the test is done.
class KorvelExe : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual board's memory goes to a folder of the test's own, not the user's.
        wchar_t temp[MAX_PATH] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        const std::wstring data = std::wstring(temp) + L"korvel-launch-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(data.c_str(), nullptr);
        SetEnvironmentVariableW(L"LOCALAPPDATA", data.c_str());
        std::wstring command = L"\"" + WindowsPath(KORVEL_EXE) + L"\" --simulator";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            << GetLastError();
        WaitForInputIdle(process_.hProcess, 60000);
        ASSERT_TRUE(Await([this] { return (window_ = TopWindow(L"TKorvelClass")) != nullptr; }));
    }

    void TearDown() override {
        if (process_.hProcess == nullptr) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    // Waits, boundedly, for `done`; false when the time or the program runs out.
    bool Await(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (WaitForSingleObject(process_.hProcess, 20) != WAIT_TIMEOUT) return done();
        }
        return true;
    }

    HWND TopWindow(const wchar_t* className) {
        Found found{process_.dwProcessId, className};
        EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&found));
        return found.window;
    }

    HWND Control(Cid id) const { return GetDlgItem(window_, KorvelWindow::ControlId(id)); }

    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

TEST_F(KorvelExe, OpensWithTheFormsPlaceAndClosesWithStatusZero) {
    wchar_t caption[64] = {};
    GetWindowTextW(window_, caption, 64);
    EXPECT_STREQ(caption, L"Korvel 2.0");
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right - client.left, 642);
    EXPECT_EQ(client.bottom - client.top, 482);
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);              // no flicker under the controls
    EXPECT_EQ(GetWindow(window_, GW_OWNER), nullptr);  // its own taskbar button
    // Centred on the work area, to the pixel that halving leaves.
    RECT frame{}, work{};
    GetWindowRect(window_, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);
    EXPECT_NE(GetMenu(window_), nullptr);
    // The status bar along the bottom edge, 19 pixels high.
    RECT bar{};
    GetWindowRect(Control(Cid::KVStatusBar), &bar);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.top, 463);
    EXPECT_EQ(bar.bottom, 482);

    PostMessageW(window_, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process_.hProcess, &status);
    EXPECT_EQ(status, 0u);
}

TEST(KorvelExeCommandLine, VersionAndHelpAnswerAndAWrongOptionIsOneLine) {
    struct Case {
        const wchar_t* option;
        DWORD status;
        std::string out;  // all of standard output, or for --help a part of it
        bool errLine;
    };
    const Case cases[] = {
        {L"--version", 0, korvel::text::VersionText("korvel"), false},
        {L"--help", 0, "--simulator-flash FILE", false},
        {L"--verbose", 2, {}, true},
        {L"-platform", 2, {}, true},
    };
    for (const Case& c : cases) {
        const auto finished = korvel::test_support::Run({WindowsPath(KORVEL_EXE), {c.option}, {}});
        SCOPED_TRACE(std::string(c.option, c.option + wcslen(c.option)));
        EXPECT_EQ(finished.status, c.status);
        if (c.status == 0) {
            EXPECT_NE(finished.out.find(c.out), std::string::npos) << finished.out;
        }
        if (std::wstring(c.option) == L"--version") {
            EXPECT_EQ(finished.out, c.out);
        }
        if (c.errLine) {
            EXPECT_TRUE(finished.out.empty());
            ASSERT_FALSE(finished.err.empty());
            EXPECT_EQ(finished.err.find('\n'), finished.err.size() - 1) << finished.err;
        }
    }
}

}  // namespace
