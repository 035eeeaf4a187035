// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/causes_html_table.h"

#include "device/cause_table.h"

namespace korvel::tools {

std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string CausesHtml() {
    std::string html =
        "<table class=\"causes\">\n"
        "<thead><tr><th>Сообщение</th><th>Что это значит</th><th>Что делать</th></tr></thead>\n"
        "<tbody>\n";
    for (const device::CauseRow& row : device::CauseTable()) {
        const std::string line = device::FillCause(row, device::CauseExample(row));
        std::string meaning = row.meaning;
        if (row.systems != nullptr) meaning += std::string(" Бывает только в ") + row.systems + ".";
        html += "<tr id=\"cause-" + HtmlEscaped(row.key) + "\"><td><samp>" + HtmlEscaped(line) + "</samp></td><td>" +
                HtmlEscaped(meaning) + "</td><td>" + HtmlEscaped(row.todo) + "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

}  // namespace korvel::tools
