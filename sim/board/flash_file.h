// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A board's flash kept in a file between runs: the raw image, program memory
// then data memory, exactly Flash::kImageSize bytes. Messages are Russian log
// lines (UTF-8), ready to be shown as they are.
#include <filesystem>
#include <string>

#include "base/result.h"
#include "sim/board/flash.h"

namespace korvel::sim {

// Done, or the Russian log line that says why not.
using FileStatus = Result<Done>;

// Reads the image into `flash`. A missing file in an existing folder leaves
// `flash` as it is (an erased chip) and succeeds. Anything that is not a
// regular file (a folder, a device, a pipe), a file of another size, one that
// cannot be read, and a place where no file can be written (a missing or
// read-only folder) fail with a message and leave `flash` alone. No more than
// one byte past the image is ever read.
FileStatus LoadFlashFile(const std::filesystem::path& path, Flash& flash);
// Writes a temporary file beside `path` and renames it over, so that a crash
// never leaves half an image. On failure the temporary file is removed and
// the old file stays as it was.
FileStatus SaveFlashFile(const std::filesystem::path& path, const Flash& flash);

}  // namespace korvel::sim
