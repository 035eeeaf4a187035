#include "terminal/terminal_file_send.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/path.h"

namespace korvel::terminal {

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

size_t FilePieceBytes(int32_t baudRate, std::chrono::milliseconds period) {
    const int64_t bytes = int64_t{std::max(baudRate, 0)} * period.count() / 10000;
    return static_cast<size_t>(std::clamp<int64_t>(bytes, 1, 4096));
}

int FileSendPercent(size_t done, size_t total) {
    if (total == 0) return 100;
    return static_cast<int>(uint64_t{done} * 100 / total);
}

}  // namespace korvel::terminal
