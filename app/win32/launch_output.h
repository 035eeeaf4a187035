// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvel.exe's few words on its command line (--help, --version, a usage
// error). A window program has no console of its own: the text goes to the
// standard handle when it leads somewhere (a file, a pipe, a console), else to
// the console of the program that started it, if any.
#include <windows.h>

#include <string_view>

namespace korvel::app::win32 {

// `stream` is STD_OUTPUT_HANDLE or STD_ERROR_HANDLE; `utf8` goes to a file or
// a pipe as its bytes, and to a console as its characters.
void WriteLaunchText(DWORD stream, std::string_view utf8);

}  // namespace korvel::app::win32
