#include "terminal_render.h"

#include "cp1251.h"

namespace korvel::terminal {

void ConvertCp866ToCp1251(std::string& text) {
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0xAF)
            c = static_cast<char>(b + 0x40);
        else if (b >= 0xE0 && b <= 0xEF)
            c = static_cast<char>(b + 0x10);
    }
}

std::string RenderChunk(std::string_view bytes, bool binary, bool cp866) {
    std::string narrow;
    if (binary) {
        static constexpr char kDigits[] = "0123456789abcdef";
        narrow.reserve(bytes.size() * 3);
        for (unsigned char b : bytes) {
            narrow += kDigits[b >> 4];
            narrow += kDigits[b & 0x0F];
            narrow += ' ';
        }
    } else {
        // The remap never makes a NUL, so cutting first gives the same text.
        narrow.assign(bytes.substr(0, bytes.find('\0')));
    }
    if (cp866) ConvertCp866ToCp1251(narrow);
    return text::Cp1251ToUtf8(narrow);
}

}  // namespace korvel::terminal
