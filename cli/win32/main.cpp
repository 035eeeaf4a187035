// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli.exe: the command-line flasher on Windows.
//
// Text: the arguments arrive as UTF-16 (wmain) and become UTF-8, as every
// path and text is inside the program; files are opened by their UTF-16
// names. Output stays UTF-8 bytes, as on Linux: the console is switched to
// the UTF-8 code page for the run (and back at the end), so Russian reads
// right there, and redirected output is the same bytes a Linux run writes
// (UTF-8, line feeds not turned into CR LF).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/win32/wide.h"

namespace {

UINT gOutputCodePage = 0;

void RestoreCodePage() { ::SetConsoleOutputCP(gOutputCodePage); }

void PrepareConsole() {
    // The bytes as they are, line feeds too: what a Linux run writes.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    if (const UINT previous = ::GetConsoleOutputCP()) {
        gOutputCodePage = previous;
        ::SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreCodePage);
    }
    // The progress bar redraws its line with the terminal's escape sequences.
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = ::GetStdHandle(which);
        DWORD mode = 0;
        if (::GetConsoleMode(handle, &mode)) ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    PrepareConsole();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(korvel::platform::Utf8(argv[i]));
    return korvel::cli::Run(args);
}
