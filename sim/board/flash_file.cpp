#include "board/flash_file.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace korvel::sim {
namespace {

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

bool LoadFlashFile(const std::filesystem::path& path, Flash& flash, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "Не удаётся открыть файл флеш-памяти " + path.string());
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(error, "Не удаётся прочитать файл флеш-памяти " + path.string());
    if (!flash.SetImage(image))
        return Fail(error, "Файл флеш-памяти " + path.string() + " содержит " + std::to_string(image.size()) +
                               " байт вместо " + std::to_string(Flash::kImageSize));
    return true;
}

bool SaveFlashFile(const std::filesystem::path& path, const Flash& flash, std::string* error) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const auto image = flash.Image();
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) return Fail(error, "Не удаётся записать файл флеш-памяти " + temporary.string());
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) return Fail(error, "Не удаётся заменить файл флеш-памяти " + path.string() + ": " + ec.message());
    return true;
}

}  // namespace korvel::sim
