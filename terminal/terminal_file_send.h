// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file sent to the board as it is, in pieces at about the line's pace, so
// that no write waits long and the sender stays responsive between pieces.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace korvel::terminal {

// The failure's log line format, one %s for the file's name.
inline constexpr const char* kFileUnreadableFormat = "Не получается открыть файл '%s'.";
inline constexpr const char* kFileSentFormat = "Файл отправлен: %s";
inline constexpr const char* kFileSendStoppedFormat = "Отправка файла прервана: %s";
// Panel 2 while the file goes out; one %d for the percentage.
inline constexpr const char* kFileSendProgressFormat = "Отправка файла: %d%%";

// The whole file's bytes; nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

// What the line carries in `period` at `baudRate` (ten bits a byte): at least
// one byte, at most 4096.
size_t FilePieceBytes(int32_t baudRate, std::chrono::milliseconds period);

// Whole percent of `done` out of `total`; 100 for an empty file.
int FileSendPercent(size_t done, size_t total);

}  // namespace korvel::terminal
