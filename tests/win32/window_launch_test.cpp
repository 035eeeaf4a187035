// SPDX-License-Identifier: GPL-3.0-or-later
// korvel.exe as the user starts it: `korvel.exe --simulator` opens "Korvel 2.0"
// with the form's client area, a fixed border without Maximize, centred, with
// its menu bar, and closes with exit status 0.
#include <gtest/gtest.h>
// windows.h before the headers that build on it.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// The program under test, a path of the build folder (Wine maps "/" to Z:).
std::wstring ProgramPath() {
    std::wstring path;
    for (char c : std::string(KORVEL_EXE)) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path.starts_with(L"\\") ? L"Z:" + path : path;
}

struct Found {
    DWORD process;
    HWND window = nullptr;
};

BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM state) {
    auto* found = reinterpret_cast<Found*>(state);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (process == found->process && std::wstring(className) == L"TKorvelClass" && IsWindowVisible(hwnd)) {
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

TEST(Win32Launch, SimulatorWindowOpensWithTheFormsPlaceAndCloses) {
    // The virtual board's memory goes to a folder of the test's own, not the user's.
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring data = std::wstring(temp) + L"korvel-launch-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(data.c_str(), nullptr);
    SetEnvironmentVariableW(L"LOCALAPPDATA", data.c_str());
    std::wstring command = L"\"" + ProgramPath() + L"\" --simulator";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << GetLastError();
    WaitForInputIdle(process.hProcess, 60000);
    Found found{process.dwProcessId};
    // The window shows once the program has built it: wait for it, boundedly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (found.window == nullptr && std::chrono::steady_clock::now() < deadline &&
           WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT)
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.window, nullptr);
    HWND window = found.window;

    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Korvel 2.0");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 642);
    EXPECT_EQ(client.bottom - client.top, 482);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);  // its own taskbar button
    // Centred on the work area, to the pixel that halving leaves.
    RECT frame{}, work{};
    GetWindowRect(window, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);

    EXPECT_NE(GetMenu(window), nullptr);

    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace
