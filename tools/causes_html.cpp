// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the guide's table of the log's cause lines, made from the table the
// program itself builds them from.
#include <cstdio>

#include "tools/causes_html_table.h"

int main() {
    const std::string html = korvel::tools::CausesHtml();
    return std::fwrite(html.data(), 1, html.size(), stdout) == html.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
