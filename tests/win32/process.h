// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a Windows program with its standard input given and its output caught,
// as a user's script would.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace korvel::test_support {

struct Finished {
    DWORD status = 0;
    std::string out;  // standard output's bytes
    std::string err;  // standard error's bytes
};

struct Launch {
    std::wstring program;
    std::vector<std::wstring> args;
    std::string input;      // written to standard input, which then ends
    bool ownGroup = false;  // a process group of its own, for Ctrl+Break
};

class Process {
public:
    explicit Process(const Launch& launch);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD Id() const { return info_.dwProcessId; }
    // Standard error so far.
    std::string ErrorSoFar();
    Finished Wait();

private:
    PROCESS_INFORMATION info_{};
    struct Reader;
    std::unique_ptr<Reader> out_;
    std::unique_ptr<Reader> err_;
};

Finished Run(const Launch& launch);

// "Z:\..." for a path of the Linux file system that Wine shows as drive Z:.
std::wstring WindowsPath(const std::string& linuxPath);

}  // namespace korvel::test_support
