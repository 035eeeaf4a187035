// SPDX-License-Identifier: GPL-3.0-or-later
// The user's guide: where a program looks for it, and the Help item that asks
// the system to open it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/headless_window.h"
#include "platform/guide_place.h"
#include "platform/path.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"

namespace korvel::app {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<!DOCTYPE html>\n";
}

// Where each system's installation puts the guide, from the programs' folder.
fs::path InstalledFromProgramDir() {
    return test_support::kOnWindows ? fs::path("guide") / "index.html"
                                    : fs::path("..") / "share" / "korvel" / "guide" / "index.html";
}

TEST(GuidePlace, InstalledLayoutBuildTreeAndNone) {
    enum class Where { Installed, Source, Nowhere };
    const struct {
        const char* name;
        const char* programDir;  // under the case's own folder
        bool installed;          // the installed guide is there
        bool source;             // the source tree's guide is there
        Where found;
        size_t places;
    } cases[] = {
        {"installed", "prefix/bin", true, true, Where::Installed, 1},
        // An installed program never reads a source tree, guide or not.
        {"installed, guide missing", "prefix/bin", false, true, Where::Nowhere, 1},
        {"build tree", "build/app", false, true, Where::Source, 2},
        {"build tree, installed there too", "build/cli", true, true, Where::Installed, 2},
        {"build tree, no guide", "build/cli", false, false, Where::Nowhere, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("korvel-guide-");
        const fs::path programDir = dir.Path() / c.programDir;
        const fs::path installed = (programDir / InstalledFromProgramDir()).lexically_normal();
        const fs::path source = (dir.Path() / "src" / "doc" / "guide" / "index.html").lexically_normal();
        fs::create_directories(programDir);
        if (c.installed) Touch(installed);
        if (c.source) Touch(source);

        const platform::GuideSearch search =
            platform::FindGuideAmong(platform::GuidePlacesFor(programDir, dir.Path() / "build", dir.Path() / "src"));
        ASSERT_EQ(search.places.size(), c.places);
        EXPECT_EQ(search.places[0], installed);
        if (c.places == 2) {
            EXPECT_EQ(search.places[1], source);
        }
        const std::optional<fs::path> expected = c.found == Where::Installed ? std::optional(installed)
                                                 : c.found == Where::Source  ? std::optional(source)
                                                                             : std::nullopt;
        EXPECT_EQ(search.found, expected);
    }
}

// This very program runs from the build tree: its places are its own
// installed one and the source tree's.
TEST(GuidePlace, ThisProgramLooksBesideItselfThenInTheSourceTree) {
    const platform::GuideSearch search = platform::FindGuide();
    ASSERT_EQ(search.places.size(), 2u);
    EXPECT_EQ(search.places[0], (platform::ProgramDir() / InstalledFromProgramDir()).lexically_normal());
    // Under Wine the program's drive comes before the build machine's folders.
    const fs::path source = (fs::path(KORVEL_TEST_SOURCE_DIR) / "doc" / "guide" / "index.html").lexically_normal();
    EXPECT_EQ(search.places[1].root_name(), platform::ProgramDir().root_name());
    EXPECT_EQ(search.places[1].relative_path(), source.relative_path());
}

// The log's lines from `first` on, without their time stamps.
std::vector<std::string> MessagesFrom(const HeadlessUi& ui, size_t first) {
    std::vector<std::string> messages;
    for (size_t i = first; i < ui.LogLines().size(); ++i) {
        const std::string& line = ui.LogLines()[i];
        messages.push_back(line.substr(line.find("]: ") + 3));
    }
    return messages;
}

TEST(HelpGuide, FollowsAboutAndAsksTheSystemToOpenTheGuideFound) {
    HeadlessWindow window;
    HeadlessUi& ui = window.Ui();
    EXPECT_EQ(ui.ChildCaptions(Cid::MenuItemHelp),
              (std::vector<std::string>{"О программе", "Руководство пользователя"}));
    EXPECT_EQ(ui.Menu(Cid::N15).shortcut, "F1");
    EXPECT_EQ(ui.Menu(Cid::MenuItemHelpGuide).shortcut, "Shift+F1");
    ASSERT_TRUE(window.PressShortcut("F1"));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].caption, "Информация о программе");
    // Shift+F1 opens the guide, and About stays F1's alone.
    ui.documentOpens = true;
    window.Form().FindGuide = [] { return platform::GuideSearch{}; };
    ASSERT_TRUE(window.PressShortcut("Shift+F1"));
    EXPECT_EQ(ui.Boxes().size(), 1u);
    ASSERT_FALSE(ui.LogLines().empty());
    EXPECT_NE(ui.LogLines().back().find("Руководство пользователя не найдено"), std::string::npos);

    TempDir dir("korvel-guide-");
    const fs::path missing = dir.Path() / "installed" / "index.html";
    const fs::path guide = dir.Path() / "source" / "index.html";
    Touch(guide);
    const struct {
        const char* name;
        bool guideThere;
        bool systemOpens;
        std::vector<std::string> opened;
        std::string log;  // the one log line, or none
    } cases[] = {
        {"found", true, true, {platform::PathToUtf8(guide)}, ""},
        {"refused by the system",
         true,
         false,
         {platform::PathToUtf8(guide)},
         "Не удалось открыть руководство пользователя " + platform::PathToUtf8(guide)},
        {"nowhere",
         false,
         true,
         {},
         "Руководство пользователя не найдено, искали: " + platform::PathToUtf8(missing) + ", " +
             platform::PathToUtf8(dir.Path() / "nowhere.html")},
    };
    size_t logged = ui.LogLines().size();
    size_t opened = ui.DocumentsOpened().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<fs::path> places = {missing, c.guideThere ? guide : dir.Path() / "nowhere.html"};
        window.Form().FindGuide = [places] { return platform::FindGuideAmong(places); };
        ui.documentOpens = c.systemOpens;
        ASSERT_TRUE(window.Choose(Cid::MenuItemHelpGuide));
        EXPECT_EQ(std::vector<std::string>(ui.DocumentsOpened().begin() + long(opened), ui.DocumentsOpened().end()),
                  c.opened);
        EXPECT_EQ(MessagesFrom(ui, logged),
                  c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
        logged = ui.LogLines().size();
        opened = ui.DocumentsOpened().size();
    }
}

}  // namespace
}  // namespace korvel::app
