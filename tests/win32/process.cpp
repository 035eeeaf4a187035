// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/win32/process.h"

#include <mutex>
#include <stdexcept>
#include <thread>

namespace korvel::test_support {
namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        quoted += c;
    }
    quoted.append(slashes * 2, L'\\');
    return quoted + L"\"";
}

void Pipe(HANDLE& ours, HANDLE& theirs, bool theyWrite) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe");
    ours = theyWrite ? read : write;
    theirs = theyWrite ? write : read;
    ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

struct Process::Reader {
    explicit Reader(HANDLE pipe) : pipe_(pipe), thread_([this] { Run(); }) {}
    ~Reader() {
        if (thread_.joinable()) thread_.join();
        ::CloseHandle(pipe_);
    }
    std::string Text() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::string Finish() {
        thread_.join();
        return bytes_;
    }

private:
    void Run() {
        char chunk[4096];
        DWORD n = 0;
        while (::ReadFile(pipe_, chunk, sizeof chunk, &n, nullptr) && n > 0) {
            std::lock_guard lock(mutex_);
            bytes_.append(chunk, n);
        }
    }
    HANDLE pipe_;
    std::mutex mutex_;
    std::string bytes_;
    std::thread thread_;
};

Process::Process(const Launch& launch) {
    HANDLE inOurs, inTheirs, outOurs, outTheirs, errOurs, errTheirs;
    Pipe(inOurs, inTheirs, false);
    Pipe(outOurs, outTheirs, true);
    Pipe(errOurs, errTheirs, true);
    std::wstring line = Quoted(launch.program);
    for (const auto& arg : launch.args) line += L" " + Quoted(arg);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inTheirs;
    start.hStdOutput = outTheirs;
    start.hStdError = errTheirs;
    const DWORD flags = launch.ownGroup ? CREATE_NEW_PROCESS_GROUP : 0;
    if (!::CreateProcessW(launch.program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &start,
                          &info_))
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
    ::CloseHandle(inTheirs);
    ::CloseHandle(outTheirs);
    ::CloseHandle(errTheirs);
    out_ = std::make_unique<Reader>(outOurs);
    err_ = std::make_unique<Reader>(errOurs);
    DWORD written = 0;
    if (!launch.input.empty()) ::WriteFile(inOurs, launch.input.data(), DWORD(launch.input.size()), &written, nullptr);
    ::CloseHandle(inOurs);
}

Process::~Process() {
    if (info_.hProcess) {
        ::TerminateProcess(info_.hProcess, 1);
        ::CloseHandle(info_.hProcess);
        ::CloseHandle(info_.hThread);
    }
}

std::string Process::ErrorSoFar() { return err_->Text(); }

Finished Process::Wait() {
    Finished finished;
    ::WaitForSingleObject(info_.hProcess, INFINITE);
    ::GetExitCodeProcess(info_.hProcess, &finished.status);
    finished.out = out_->Finish();
    finished.err = err_->Finish();
    return finished;
}

Finished Run(const Launch& launch) { return Process(launch).Wait(); }

std::wstring WindowsPath(const std::string& linuxPath) {
    std::wstring path = L"Z:";
    for (const char c : linuxPath) path += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return path;
}

}  // namespace korvel::test_support
