// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 (the logic's text) to and from UTF-16 (the system's).
#include <string>
#include <string_view>

namespace korvel::app::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace korvel::app::win32
