#pragma once
// UTF-16 texts of the Windows API and the UTF-8 that the rest of Korvel uses.
#include <string>

namespace korvel::ports::win32 {

std::string Utf8(const std::wstring& wide);
std::wstring Wide(const std::string& utf8);

// The system's words for a GetLastError() code, UTF-8, without the line end.
std::string SystemMessage(unsigned long code);

}  // namespace korvel::ports::win32
