// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages against --help: every option the program takes is in its
// help, and every option of the help is in the page, under its command.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "cli/help.h"
#include "cli/options.h"
#include "tests/support/temp_dir.h"
#include "tools/man_page.h"

namespace {

using korvel::cli::Command;

std::string Template(const char* name) {
    std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/packaging/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in) << name;
    return text.str();
}

// The page as its reader sees the words: roff's minus signs as hyphens, its
// font changes gone.
std::string Unescaped(const std::string& page) {
    static const std::regex escapes(R"(\\f[BIRP]|\\(?=-))");
    return std::regex_replace(page, escapes, "");
}

// "--json", "-q" and the like, as options are written in a help text.
std::set<std::string> OptionsIn(const std::string& text) {
    static const std::regex option(R"((?:^|[\s\[(,|])(--?[a-z][a-z0-9-]*))");
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) found.insert((*it)[1]);
    return found;
}

bool Mentions(const std::string& text, const std::string& option) { return OptionsIn(text).contains(option); }

// The page's part for `command`: from its ".SS" heading to the next heading.
std::string Section(const std::string& page, const std::string& command) {
    const size_t start = page.find("\n.SS " + command + "\n");
    if (start == std::string::npos) return {};
    const size_t end = page.find("\n.S", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ManPage, EveryOptionTheProgramTakesIsInItsHelp) {
    const std::string usage = korvel::cli::HelpText(Command::Help);
    for (const Command command : korvel::cli::Commands()) {
        const std::string help = korvel::cli::HelpText(command);
        for (const std::string& option : korvel::cli::OptionNames(command))
            EXPECT_TRUE(Mentions(help, option) || Mentions(usage, option))
                << korvel::cli::CommandName(command) << " takes " << option << ", which no --help names";
    }
}

TEST(ManPage, EveryOptionOfTheHelpIsInThePageUnderItsCommand) {
    const std::string page = korvel::tools::CliManPage(Template("korvel-cli.1.in"));
    EXPECT_EQ(page.find('@'), std::string::npos) << "a placeholder left in the page";
    const std::string plain = Unescaped(page);
    for (const Command command : korvel::cli::Commands()) {
        const std::string name = korvel::cli::CommandName(command);
        const std::string section = Section(plain, name);
        ASSERT_FALSE(section.empty()) << name << " has no section";
        for (const std::string& option : OptionsIn(korvel::cli::HelpText(command)))
            EXPECT_TRUE(Mentions(section, option)) << option << " of " << name << " --help is not in its section";
    }
    for (const std::string& option : OptionsIn(korvel::cli::HelpText(Command::Help)))
        EXPECT_TRUE(Mentions(plain, option)) << option << " of --help is not in the page";
    EXPECT_NE(plain.find("/dev/ttyUSB0"), std::string::npos);
}

TEST(ManPage, EveryOptionOfTheWindowsHelpIsInItsPage) {
    const std::string page = Unescaped(korvel::tools::WindowManPage(Template("korvel.1.in")));
    EXPECT_EQ(page.find('@'), std::string::npos) << "a placeholder left in the page";
    const auto options = OptionsIn(korvel::app::WindowHelp(korvel::app::WindowToolkit::Qt));
    EXPECT_TRUE(options.contains("--simulator-flash"));
    for (const std::string& option : options) EXPECT_TRUE(Mentions(page, option)) << option;
}

// groff reads both pages without a warning: no stray request or escape.
TEST(ManPage, PagesFormatWithoutWarnings) {
    if (std::system("groff -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
    korvel::test_support::TempDir dir("korvel-man-");
    for (const auto& [name, page] : {std::pair{"korvel-cli.1", korvel::tools::CliManPage(Template("korvel-cli.1.in"))},
                                     std::pair{"korvel.1", korvel::tools::WindowManPage(Template("korvel.1.in"))}}) {
        const auto file = dir.Path() / name;
        std::ofstream(file, std::ios::binary) << page;
        const std::string command = "LC_ALL=C.UTF-8 groff -Kutf8 -man -Tutf8 -ww -z '" + file.string() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string warnings;
        for (char buffer[256]; std::fgets(buffer, sizeof buffer, pipe);) warnings += buffer;
        EXPECT_EQ(::pclose(pipe), 0) << name;
        EXPECT_EQ(warnings, "") << name;
    }
}

}  // namespace
