// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/guide_place.h"

#include <system_error>

#include "platform/path.h"

namespace korvel::platform {
namespace fs = std::filesystem;

namespace {

// The same folder whatever its drive letter and separators: Wine gives its
// programs "Z:\work\..." for the build machine's "/work/...".
bool Within(const fs::path& inner, const fs::path& outer) {
    const fs::path in = inner.lexically_normal().relative_path();
    const fs::path out = outer.lexically_normal().relative_path();
    auto i = in.begin();
    for (auto o = out.begin(); o != out.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == in.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

std::vector<fs::path> GuidePlacesFor(const fs::path& programDir, const fs::path& binaryDir, const fs::path& sourceDir) {
    std::vector<fs::path> places = {InstalledGuide(programDir).lexically_normal()};
    if (!binaryDir.empty() && Within(programDir, binaryDir)) {
        // A source tree named without a drive lies on the program's.
        const fs::path source =
            sourceDir.has_root_name() ? sourceDir : fs::path(programDir.root_name().native() + sourceDir.native());
        places.push_back((source / "doc" / "guide" / "index.html").lexically_normal());
    }
    return places;
}

GuideSearch FindGuideAmong(std::vector<fs::path> places) {
    GuideSearch search;
    search.places = std::move(places);
    for (const fs::path& place : search.places) {
        std::error_code failed;
        if (fs::is_regular_file(place, failed)) {
            search.found = place;
            break;
        }
    }
    return search;
}

GuideSearch FindGuide() { return FindGuideAmong(GuidePlacesFor(ProgramDir(), KORVEL_BINARY_DIR, KORVEL_SOURCE_DIR)); }

std::string PlacesText(const std::vector<fs::path>& places) {
    std::string text;
    for (const fs::path& place : places) text += (text.empty() ? "" : ", ") + PathToUtf8(place);
    return text;
}

}  // namespace korvel::platform
