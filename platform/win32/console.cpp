// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/wide.h"

namespace korvel::platform {
namespace {

std::atomic<bool> gInterrupted{false};

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: gInterrupted = true; return TRUE;
        default: return FALSE;
    }
}

// Windows cannot wait on every kind of standard input alike (a console, a
// pipe, a file), so one thread reads it, blocking, and hands the bytes over.
class InputReader {
public:
    InputReader() {
        std::thread([this] { Run(); }).detach();  // blocked in a read at exit, which ends it
    }

    long long Take(char* data, size_t size, std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [this] { return !bytes_.empty() || ended_; })) return 0;
        if (bytes_.empty()) return -1;
        const size_t n = std::min(size, bytes_.size());
        std::memcpy(data, bytes_.data(), n);
        bytes_.erase(0, n);
        return static_cast<long long>(n);
    }

private:
    void Run() {
        const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        const bool console = ::GetConsoleMode(in, &mode) != 0;
        for (;;) {
            std::string got;
            if (console) {
                // Typed text as UTF-16, whatever the console's code page.
                wchar_t wide[512];
                DWORD n = 0;
                if (!::ReadConsoleW(in, wide, DWORD(std::size(wide)), &n, nullptr)) break;
                // Ctrl+Z at the start of a line ends typed input, as in cmd.
                if (n > 0 && wide[0] == L'\x1A') break;
                got = Utf8(std::wstring_view(wide, n));
            } else {
                char chunk[1024];
                DWORD n = 0;
                if (!::ReadFile(in, chunk, sizeof chunk, &n, nullptr) || n == 0) break;
                got.assign(chunk, n);
            }
            std::lock_guard lock(mutex_);
            bytes_ += got;
            ready_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        ready_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::string bytes_;
    bool ended_ = false;
};

}  // namespace

bool IsTerminal(std::FILE* file) {
    // A console, not merely a character device (NUL is one too).
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool Interrupted() { return gInterrupted; }

void ForgetInterrupt() { gInterrupted = false; }

void InstallInterruptHandler() { ::SetConsoleCtrlHandler(OnControl, TRUE); }

long long ReadStandardInput(char* data, size_t size, std::chrono::milliseconds wait) {
    static InputReader reader;
    return reader.Take(data, size, wait);
}

}  // namespace korvel::platform
