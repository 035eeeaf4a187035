// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both programs answer to --version.
#include <string>

namespace korvel::text {

// "PROGRAM 2.0" and the licence, in Russian, as GNU tools give it.
std::string VersionText(const char* program);

}  // namespace korvel::text
