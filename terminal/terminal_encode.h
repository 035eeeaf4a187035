// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-16 to Windows-1251, fed in pieces, for saving the pane's UTF-16 text
// without first making a whole second copy of it.
#include <string>
#include <string_view>

namespace korvel::terminal {

class Utf16ToCp1251Encoder {
public:
    // Appends the Windows-1251 bytes of `in` to `out`. Characters the code page
    // lacks become '?', a surrogate pair one '?' even when split between pieces.
    void Encode(std::u16string_view in, std::string& out);
    // Ends the text: a high surrogate left waiting becomes '?'.
    void Finish(std::string& out);

private:
    bool pendingHigh_ = false;
};

}  // namespace korvel::terminal
