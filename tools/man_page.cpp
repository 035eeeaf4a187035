// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/man_page.h"

#include <map>
#include <vector>

#include "app/command_line.h"
#include "cli/help.h"
#include "cli/options.h"

namespace korvel::tools {
namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

size_t Indent(std::string_view line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Where the description starts on an item line: after its first gap of two
// spaces or more; npos when the item has none (its text is on the next lines).
size_t DescriptionColumn(std::string_view line) {
    const size_t gap = line.find("  ", 2);
    if (gap == std::string_view::npos) return gap;
    const size_t text = line.find_first_not_of(' ', gap);
    return text;
}

// An item (two spaces in, then the option or command) split into its term
// and its description. A term written with single spaces up to the column of
// the list's other descriptions ends at that column.
std::pair<std::string_view, std::string_view> SplitItem(std::string_view line, size_t column) {
    size_t at = DescriptionColumn(line);
    if (at == std::string_view::npos && column != std::string_view::npos && line.size() > column &&
        line[column - 1] == ' ' && line[column] != ' ')
        at = column;
    if (at == std::string_view::npos) return {Trimmed(line), {}};
    return {Trimmed(line.substr(0, at)), Trimmed(line.substr(at))};
}

// The column most items of the list at `first` start their description at.
size_t ListColumn(const std::vector<std::string_view>& lines, size_t first) {
    std::map<size_t, int> counts;
    for (size_t i = first; i < lines.size() && !lines[i].empty(); ++i)
        if (Indent(lines[i]) == 2)
            if (const size_t c = DescriptionColumn(lines[i]); c != std::string_view::npos) ++counts[c];
    size_t best = std::string_view::npos;
    int most = 0;
    for (const auto& [column, count] : counts)
        if (count > most) best = column, most = count;
    return best;
}

bool IsUsage(std::string_view line) {
    return line.starts_with("Использование: ") || (Indent(line) > 2 && Trimmed(line).starts_with("korvel"));
}

std::string_view WithoutUsageWord(std::string_view line) {
    if (line.starts_with("Использование: ")) line.remove_prefix(std::string_view("Использование: ").size());
    return Trimmed(line);
}

// Replaces the line holding exactly `marker` with `text`.
std::string Filled(std::string page, std::string_view marker, const std::string& text) {
    const std::string line = std::string(marker) + "\n";
    if (const size_t at = page.find(line); at != std::string::npos) page.replace(at, line.size(), text);
    return page;
}

}  // namespace

std::string RoffText(std::string_view text) {
    std::string out;
    if (text.starts_with(".") || text.starts_with("'")) out = "\\&";
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string HelpAsRoff(std::string_view help) {
    const std::vector<std::string_view> lines = Lines(help);
    std::string roff;
    bool paragraph = true;  // nothing written since the last break
    size_t column = std::string_view::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (Trimmed(line).empty()) {
            if (!paragraph) roff += ".PP\n";
            paragraph = true;
            column = std::string_view::npos;
            continue;
        }
        if (Indent(line) == 2) {
            if (column == std::string_view::npos) column = ListColumn(lines, i);
            const auto [term, description] = SplitItem(line, column);
            roff += ".TP\n\\fB" + RoffText(term) + "\\fR\n";
            if (!description.empty()) roff += RoffText(description) + "\n";
        } else if (Indent(line) > 2 && !paragraph) {
            roff += RoffText(Trimmed(line)) + "\n";  // the item's or the paragraph's next line
        } else {
            // A list's heading ("Команды:") starts a paragraph of its own.
            const bool heading = Indent(line) == 0 && line.ends_with(":");
            if (heading || (!paragraph && column != std::string_view::npos)) roff += ".PP\n";
            column = std::string_view::npos;
            roff += RoffText(Trimmed(line)) + "\n";
        }
        paragraph = false;
    }
    while (roff.ends_with(".PP\n")) roff.resize(roff.size() - 4);
    return roff;
}

std::string CliManPage(std::string_view page) {
    std::string synopsis, commands;
    for (const cli::Command command : cli::Commands()) {
        const std::string help = cli::HelpText(command);
        std::string rest;
        for (const std::string_view line : Lines(help)) {
            if (IsUsage(line))
                synopsis += RoffText(WithoutUsageWord(line)) + "\n.br\n";
            else
                rest += std::string(line) + "\n";
        }
        commands += ".SS " + std::string(cli::CommandName(command)) + "\n" + HelpAsRoff(rest);
    }
    // The whole usage's lists of boards and options; its list of commands is
    // each command's own help above.
    std::string options;
    bool kept = false;
    const std::string usage = cli::HelpText(cli::Command::Help);
    for (const std::string_view line : Lines(usage)) {
        if (Indent(line) == 0 && line.ends_with(":")) kept = !line.starts_with("Команды");
        if (kept) options += std::string(line) + "\n";
        if (line.empty()) kept = false;
    }
    std::string out = Filled(std::string(page), "@SYNOPSIS@", synopsis);
    out = Filled(std::move(out), "@COMMANDS@", commands);
    return Filled(std::move(out), "@OPTIONS@", HelpAsRoff(options));
}

std::string WindowManPage(std::string_view page) {
    std::string options;
    const std::string help = app::WindowHelp(app::WindowToolkit::Qt);
    for (const std::string_view line : Lines(help))
        if (!IsUsage(line)) options += std::string(line) + "\n";
    // The first paragraph says what the window is; the page has its own words for that.
    const size_t list = options.find("\n  ");
    return Filled(std::string(page), "@OPTIONS@",
                  HelpAsRoff(list == std::string::npos ? options : options.substr(list)));
}

}  // namespace korvel::tools
