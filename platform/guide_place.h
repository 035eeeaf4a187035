// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the user's guide lies: installed beside the programs in this system's
// layout, or, for a program run from its build tree, in the source tree.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/install_layout.h"

namespace korvel::platform {

struct GuideSearch {
    std::vector<std::filesystem::path> places;  // where it was looked for, in order
    std::optional<std::filesystem::path> found;
};

// The installed place; the source tree's guide too when `programDir` lies in
// the build tree `binaryDir`.
std::vector<std::filesystem::path> GuidePlacesFor(const std::filesystem::path& programDir,
                                                  const std::filesystem::path& binaryDir,
                                                  const std::filesystem::path& sourceDir);

// The first of `places` that is a regular file.
GuideSearch FindGuideAmong(std::vector<std::filesystem::path> places);

// The guide of this program.
GuideSearch FindGuide();

// The places as a message lists them: "A, B".
std::string PlacesText(const std::vector<std::filesystem::path>& places);

}  // namespace korvel::platform
