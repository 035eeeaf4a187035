// SPDX-License-Identifier: GPL-3.0-or-later
// Text on a Windows program's standard streams. A console shows bytes in its
// own code page, and UTF-8 that reaches it in pieces shows a cut character
// as two wrong ones; so a console is given UTF-16 characters, each whole.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/win32/wide.h"

namespace korvel::platform {
namespace {

// How long the UTF-8 character that starts with `lead` is; 1 for a byte
// that starts none (it is shown as it comes).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// The length of the front of `bytes` that does not end inside a character.
size_t WholeCharacters(std::string_view bytes) {
    const size_t size = bytes.size();
    // The last byte that is not a continuation, among the last four.
    for (size_t back = 1; back <= std::min<size_t>(4, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        return SequenceLength(byte) > back ? size - back : size;
    }
    return size;
}

// One standard stream's handle, with the start of a character whose end has
// not been written yet.
struct Stream {
    HANDLE handle;
    std::string held;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void WriteCharacters(HANDLE handle, std::wstring_view text) {
    // Pieces the console takes at once, never parting a surrogate pair.
    constexpr size_t kPiece = 8192;
    while (!text.empty()) {
        size_t length = std::min(text.size(), kPiece);
        if (length < text.size() && IS_HIGH_SURROGATE(text[length - 1])) --length;
        DWORD written = 0;
        if (!::WriteConsoleW(handle, text.data(), DWORD(length), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

std::mutex& StreamsMutex() {
    static std::mutex mutex;
    return mutex;
}

Stream& StreamOf(HANDLE handle) {
    static std::vector<Stream> streams;  // standard output and error, and a test's own
    const auto known =
        std::find_if(streams.begin(), streams.end(), [&](const Stream& s) { return s.handle == handle; });
    if (known != streams.end()) return *known;
    return streams.emplace_back(Stream{handle, {}});
}

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))); }

}  // namespace

void WriteText(std::FILE* file, std::string_view utf8) {
    const HANDLE handle = HandleOf(file);
    if (!IsConsole(handle)) {
        std::fwrite(utf8.data(), 1, utf8.size(), file);
        return;
    }
    std::lock_guard lock(StreamsMutex());
    std::fflush(file);
    Stream& stream = StreamOf(handle);
    std::string text = std::exchange(stream.held, {});
    text.append(utf8);
    const size_t whole = WholeCharacters(text);
    stream.held = text.substr(whole);
    text.resize(whole);
    // Invalid bytes become U+FFFD, as a terminal on Linux shows them.
    WriteCharacters(handle, Wide(text));
}

bool TakesCursorMoves(std::FILE* file) {
    const HANDLE handle = HandleOf(file);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    // Consoles before Windows 10 refuse the mode.
    return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace korvel::platform
