// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli.exe: the command-line flasher on Windows.
//
// Text: the arguments arrive as UTF-16 (wmain) and become UTF-8, as every
// path and text is inside the program; files are opened by their UTF-16
// names. A console is written its characters (platform::WriteText), whatever
// its code page; redirected output is the same bytes a Linux run writes
// (UTF-8, line feeds not turned into CR LF).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/win32/wide.h"

namespace {

void PrepareConsole() {
    // The bytes as they are, line feeds too: what a Linux run writes.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    PrepareConsole();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(korvel::platform::Utf8(argv[i]));
    return korvel::cli::Run(args);
}
