// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_render.h"

#include "text/cp1251.h"

namespace korvel::terminal {
namespace {

// Plain ASCII: neither the remap nor the decoding would change it.
std::string HexGroups(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
        text += ' ';
    }
    return text;
}

std::string Decoded(std::string narrow, bool cp866) {
    if (cp866) ConvertCp866ToCp1251(narrow);
    return text::Cp1251ToUtf8(narrow);
}

// The remap never makes a NUL, so cutting before it gives the same text.
std::string_view UpToNul(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

}  // namespace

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
    if (binary) return HexGroups(bytes);
    return Decoded(std::string(UpToNul(bytes)), cp866);
}

std::string RenderReceived(std::string_view bytes, bool binary, bool cp866) {
    if (binary) return HexGroups(bytes);
    std::string narrow;
    narrow.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += kRenderPieceBytes)
        narrow.append(UpToNul(bytes.substr(at, kRenderPieceBytes)));
    return Decoded(std::move(narrow), cp866);
}

}  // namespace korvel::terminal
