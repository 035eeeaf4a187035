#pragma once
// A board's flash kept in a file between runs: the raw image, program memory
// then data memory, exactly Flash::kImageSize bytes.
#include <filesystem>
#include <string>

#include "board/flash.h"

namespace korvel::sim {

// A missing file leaves `flash` as it is (an erased chip) and succeeds; a file
// of another size or one that cannot be read fails with a message.
bool LoadFlashFile(const std::filesystem::path& path, Flash& flash, std::string* error);
// Writes a temporary file beside `path` and renames it over, so that a crash
// never leaves half an image.
bool SaveFlashFile(const std::filesystem::path& path, const Flash& flash, std::string* error);

}  // namespace korvel::sim
