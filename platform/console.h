// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console a command-line program runs in: whether output goes to a
// terminal, Ctrl+C, and standard input read a little at a time.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace korvel::platform {

bool IsTerminal(std::FILE* file);

// Writes UTF-8 text to a standard stream. A Windows console is given the
// characters, whatever its code page, and a character cut between two
// writes waits for its end; a file or a pipe gets the bytes unchanged, as on
// Linux. Unbuffered where it is a console: what stdio holds goes first.
void WriteText(std::FILE* file, std::string_view utf8);

// Whether `file`, a terminal, acts on the escape sequences that move the
// cursor up and clear the screen below it. A Windows console is asked to
// take them; false when it refuses.
bool TakesCursorMoves(std::FILE* file);

// Ctrl+C (and a request to stop) sets a flag that the program reads between
// records, instead of ending it.
void InstallInterruptHandler();
bool Interrupted();
// Clears the flag: a debugger paused by Ctrl+C goes on with its session.
void ForgetInterrupt();

// Up to `size` bytes of standard input, waiting at most `wait` for them: the
// count, 0 when none came in time, -1 when the input has ended.
long long ReadStandardInput(char* data, size_t size, std::chrono::milliseconds wait);

}  // namespace korvel::platform
