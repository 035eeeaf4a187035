// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/expectation.h"

#include <algorithm>

#include "terminal/terminal_file_send.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

// CRLF, LF and CR alike, as LF: the monitor shows them alike.
std::string SameLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // The LF of a CRLF pair is skipped, so the pair gives one line end: "a\r\n\r" becomes
            // "a\n\n".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Gives the shown text the same treatment MakeExpectation gave expected.text; the two can be
// compared only in the same form.
std::string Compared(const Expectation& expected, std::string_view shown) {
    return expected.exactEol ? std::string(shown) : SameLineEnds(shown);
}

// The lines of a text; a last line end opens no line of its own.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty text gives no lines, and a blank line in the middle is kept: "a\n\nb" gives "a",
    // "", "b". Since "a" and "a\n" give the same list, a missing last line end can't be seen from
    // the lines alone.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A line as a diff shows it: a carriage return kept by --expect-eol exact is visible.
std::string Visible(const std::string& line) {
    std::string out;
    for (const char c : line) out += c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}

// An index past the expected lines is a mismatch, not a read out of range. A pattern has to match
// the whole line, not a part of it.
bool LineMatches(const Expectation& expected, size_t i, const std::vector<std::string>& want, const std::string& got) {
    if (expected.mode == MatchMode::Regex)
        return i < expected.patterns.size() && std::regex_match(got, expected.patterns[i]);
    return i < want.size() && want[i] == got;
}

}  // namespace

Result<Expectation> MakeExpectation(std::string name, std::string_view text, MatchMode mode, bool exactEol) {
    Expectation expected;
    expected.name = std::move(name);
    expected.mode = mode;
    expected.exactEol = exactEol;
    expected.text = exactEol ? std::string(text) : SameLineEnds(text);
    if (mode == MatchMode::Regex) {
        // Patterns are cut from the LF form even when exactEol is set, so a carriage return never
        // becomes part of a pattern.
        for (const std::string& line : Lines(SameLineEnds(text))) {
            try {
                // std::regex throws on a malformed pattern; catching it here turns the first bad
                // line into a failed Result that quotes it.
                expected.patterns.emplace_back(line, std::regex::ECMAScript);
            } catch (const std::regex_error&) {
                return Result<Expectation>::Fail(
                    text::Format("--expect: строка «%s» — не регулярное выражение", line.c_str()));
            }
        }
    }
    return Result<Expectation>::Ok(std::move(expected));
}

Result<Expectation> LoadExpectation(const Options& options) {
    const auto bytes = terminal::ReadFileBytes(options.expectFile);
    if (!bytes)
        return Result<Expectation>::Fail(text::Format("--expect: файл «%s» не прочитать", options.expectFile.c_str()));
    return MakeExpectation(options.expectFile, *bytes, options.match, options.expectEolExact);
}

bool Matches(const Expectation& expected, std::string_view shown) {
    const std::string got = Compared(expected, shown);
    switch (expected.mode) {
        case MatchMode::Exact: return got == expected.text;
        case MatchMode::Prefix: return got.starts_with(expected.text);
        case MatchMode::Contains: return got.find(expected.text) != std::string::npos;
        case MatchMode::Regex: {
            const std::vector<std::string> lines = Lines(got);
            // Regex mode pairs lines with patterns one to one, so a missing or extra line fails
            // before any pattern is tried.
            if (lines.size() != expected.patterns.size()) return false;
            for (size_t i = 0; i < lines.size(); ++i)
                if (!std::regex_match(lines[i], expected.patterns[i])) return false;
            return true;
        }
    }
    return false;
}

std::string FirstDifference(const Expectation& expected, std::string_view shown) {
    // An empty answer means a match; everything below may rely on the texts differing.
    if (Matches(expected, shown)) return {};
    const std::vector<std::string> want = Lines(expected.text);
    const std::vector<std::string> got = Lines(Compared(expected, shown));
    if (got.empty()) return "ничего не получено";
    // A missing fragment has no line number to report, so only its first line is quoted.
    if (expected.mode == MatchMode::Contains)
        return text::Format("нет ожидаемого текста «%s»", Visible(want.empty() ? "" : want.front()).c_str());
    // The two counts can differ: with exact line ends a lone CR separates patterns but stays
    // inside a line of expected.text.
    const size_t count = expected.mode == MatchMode::Regex ? expected.patterns.size() : want.size();
    for (size_t i = 0; i < std::max(count, got.size()); ++i) {
        if (i >= got.size())
            return text::Format("строка %d: ожидалось «%s», получено меньше строк", int(i + 1),
                                Visible(expected.mode == MatchMode::Regex ? "" : want[i]).c_str());
        if (i >= count) {
            if (expected.mode == MatchMode::Prefix) break;
            return text::Format("строка %d: лишняя «%s»", int(i + 1), Visible(got[i]).c_str());
        }
        if (!LineMatches(expected, i, want, got[i])) {
            const std::string wanted = expected.mode == MatchMode::Regex ? "по образцу" : "«" + Visible(want[i]) + "»";
            return text::Format("строка %d: ожидалось %s, получено «%s»", int(i + 1), wanted.c_str(),
                                Visible(got[i]).c_str());
        }
    }
    // Reached when the lines agree one by one but the texts don't, as with "a" expected and "a\n"
    // received in Exact mode.
    return "конец строки отличается";
}

std::string UnifiedDiff(const Expectation& expected, std::string_view shown) {
    const std::vector<std::string> a = Lines(expected.text);
    const std::vector<std::string> b = Lines(Compared(expected, shown));
    std::string out = "--- ожидалось: " + expected.name + "\n+++ получено от программы\n";
    // The longest common subsequence of lines; a teacher's files are short,
    // a long one is cut to its first thousand lines.
    const size_t n = std::min<size_t>(a.size(), 1000), m = std::min<size_t>(b.size(), 1000);
    // lcs[i][j] is the length of the longest common subsequence of a from i on and b from j on.
    // The extra row and column of zeros stand for an exhausted side. Each cell needs its
    // neighbours at i + 1 and j + 1, so the table is filled from the end; lengths stop at 1000,
    // which fits uint16_t.
    std::vector<std::vector<uint16_t>> lcs(n + 1, std::vector<uint16_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? uint16_t(lcs[i + 1][j + 1] + 1) : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    struct Row {
        char mark;
        std::string text;
        size_t line;  // in the expected text, from 1
    };
    std::vector<Row> rows;
    size_t i = 0, j = 0;
    // Walks the table from the start, taking equal lines as context and otherwise stepping to the
    // side that keeps the longer common rest. A tie removes first, so "x" against "y" gives "-x"
    // and then "+y". Testing j == m before the table keeps j + 1 within the row.
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            rows.push_back({' ', a[i], i + 1});
            ++i, ++j;
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            rows.push_back({'-', a[i], i + 1});
            ++i;
        } else {
            // An added line has no number of its own in the expected text, so it carries that of
            // the expected line it stands before, or n + 1 after the last one.
            rows.push_back({'+', b[j++], i + 1});
        }
    }
    // One line of context around each change, at most 20 changed lines.
    constexpr int kShownChanges = 20;
    int changes = 0, hidden = 0;
    size_t lastShown = SIZE_MAX;
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool near = rows[r].mark != ' ' || (r > 0 && rows[r - 1].mark != ' ') ||
                          (r + 1 < rows.size() && rows[r + 1].mark != ' ');
        if (!near) continue;
        // Only changed rows raise the counter. With 23 changes the first 20 are printed and hidden
        // ends at 3.
        if (rows[r].mark != ' ' && ++changes > kShownChanges) {
            ++hidden;
            continue;
        }
        // Drops context once the limit is passed; the line right after the 20th change still
        // appears, since the counter is then at 20.
        if (changes > kShownChanges) continue;
        // A gap in the shown rows opens a new hunk heading. SIZE_MAX has to be tested by itself:
        // SIZE_MAX + 1 wraps to 0, and a first row at index 0 would otherwise pass for a
        // continuation and get no heading.
        if (lastShown == SIZE_MAX || r != lastShown + 1) out += text::Format("@@ строка %d @@\n", int(rows[r].line));
        out += rows[r].mark + Visible(rows[r].text) + "\n";
        lastShown = r;
    }
    if (hidden > 0) out += text::Format("… и ещё %d строк различий\n", hidden);
    if (changes == 0) out += "(строки те же, различаются концы строк или их число)\n";
    return out;
}

}  // namespace korvel::cli
