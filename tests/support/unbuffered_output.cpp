// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every Windows test program: standard output unbuffered from the
// start, so a program that reached its main has always written something, even
// if it then dies. The Wine wrapper runs a silent failed start again, and must
// not run a program that got that far.
#include <cstdio>

namespace {

const bool kUnbuffered = [] {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return true;
}();

}  // namespace
