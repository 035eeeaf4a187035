#pragma once
// The bytes that one press of "Отправить" puts on the serial line.
#include <string>
#include <string_view>

namespace korvel::terminal {

struct SendBytes {
    std::string bytes;   // Windows-1251 text or the decoded hex bytes; may hold NULs
    int oddDigits = -1;  // >= 0: binary mode kept this (odd) number of hex digits; send nothing

    bool HasOddDigits() const { return oddDigits >= 0; }
};

// Text mode: the edit's text and one LF, in Windows-1251. Binary mode: the hex
// digits of the text taken in pairs, everything else dropped. An empty edit, or
// one without a hex digit in binary mode, gives no bytes and no error.
SendBytes BuildSendBytes(std::string_view utf8EditText, bool binary);

}  // namespace korvel::terminal
