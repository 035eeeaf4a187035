// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What received bytes look like in the terminal pane.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::terminal {

// Received text is shown in pieces of this many bytes: a NUL hides only the
// rest of its piece, as when one read of the terminal took at most this much.
inline constexpr size_t kRenderPieceBytes = 120;

// Moves the CP866 letters А…Я, а…п and р…я to their Windows-1251 places, in place.
// Ё, ё, the pseudo-graphics and every other byte stay as they are.
void ConvertCp866ToCp1251(std::string& text);

// The display text (UTF-8) of one received chunk. Binary mode: each byte as two
// lower-case hex digits and a space. Text mode: the bytes as they are (control
// bytes, CR and LF included), CP866 letters remapped when asked, decoded from
// Windows-1251 and cut at the first NUL, as the pane never showed more.
std::string RenderChunk(std::string_view bytes, bool binary, bool cp866);

// The display text of received bytes of any length: what RenderChunk makes of
// each kRenderPieceBytes piece in turn.
std::string RenderReceived(std::string_view bytes, bool binary, bool cp866);

}  // namespace korvel::terminal
