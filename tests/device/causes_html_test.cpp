// SPDX-License-Identifier: GPL-3.0-or-later
// The guide's table of cause lines: a row per cause, each showing the line
// the log would show, made safe for HTML.
#include <gtest/gtest.h>

#include <string>

#include "device/cause_table.h"
#include "tools/causes_html_table.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(CausesHtml, ARowPerCauseWithTheLogsLine) {
    const std::string html = korvel::tools::CausesHtml();
    EXPECT_TRUE(html.starts_with("<table class=\"causes\">")) << html.substr(0, 80);
    EXPECT_EQ(Count(html, "<tr id=\"cause-"), korvel::device::CauseTable().size());
    EXPECT_EQ(Count(html, "<td>"), 3 * korvel::device::CauseTable().size());
    for (const auto& row : korvel::device::CauseTable()) {
        const std::string line = korvel::device::CauseLine(korvel::device::CauseExample(row));
        EXPECT_NE(html.find("<tr id=\"cause-" + std::string(row.key) + "\"><td><samp>" +
                            korvel::tools::HtmlEscaped(line) + "</samp>"),
                  std::string::npos)
            << line;
    }
}

TEST(CausesHtml, EscapesWhatHtmlWouldRead) {
    EXPECT_EQ(korvel::tools::HtmlEscaped("a < b && \"c\" > d — «е»"), "a &lt; b &amp;&amp; &quot;c&quot; &gt; d — «е»");
}

}  // namespace
