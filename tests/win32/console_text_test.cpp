// SPDX-License-Identifier: GPL-3.0-or-later
// Text on a standard stream of a Windows program: a console is given its
// characters whatever its code page, a pipe the UTF-8 bytes unchanged.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/win32/wide.h"

namespace {

// A C stream over a Windows handle, as the C library makes stdout over its
// standard handle; closing it closes the handle.
std::FILE* StreamOver(HANDLE handle) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    return fd < 0 ? nullptr : ::_fdopen(fd, "wb");
}

// Written in pieces that cut its characters (two and three bytes each) apart.
void WriteInPieces(std::FILE* stream, const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 3) korvel::platform::WriteText(stream, text.substr(at, 3));
}

TEST(WindowsConsole, AConsoleIsGivenItsCharactersAndAPipeTheBytesUnchanged) {
    const std::string text = "Плата «Стенд №1» прошита: 100%";
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 1 << 16));
    std::FILE* pipe = StreamOver(write);
    ASSERT_NE(pipe, nullptr);
    WriteInPieces(pipe, text);
    std::fclose(pipe);
    std::string bytes(text.size() * 2, '\0');
    DWORD got = 0;
    ASSERT_TRUE(::ReadFile(read, bytes.data(), DWORD(bytes.size()), &got, nullptr));
    ::CloseHandle(read);
    bytes.resize(got);
    EXPECT_EQ(bytes, text);

    // A console of this process's own (Wine's needs a display: this test runs
    // on a virtual one); its code page is not UTF-8, so the bytes written as
    // they are would read as other letters.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE) << ::GetLastError();
    ASSERT_TRUE(::SetConsoleOutputCP(866));
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &screen));
    const COORD start{0, screen.dwCursorPosition.Y};
    DWORD mode = 0;
    ASSERT_TRUE(::GetConsoleMode(console, &mode)) << "no console: " << ::GetLastError();
    std::FILE* shown = StreamOver(console);
    ASSERT_NE(shown, nullptr);
    korvel::platform::WriteText(shown, "\r");
    WriteInPieces(shown, text);
    const std::wstring expected = korvel::platform::Wide(text);
    std::wstring cells(expected.size(), L'\0');
    DWORD cellsRead = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(console, cells.data(), DWORD(cells.size()), start, &cellsRead));
    cells.resize(cellsRead);
    EXPECT_EQ(korvel::platform::Utf8(cells), text);
    std::fclose(shown);
}

}  // namespace
