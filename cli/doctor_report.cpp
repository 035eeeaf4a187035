// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/doctor_report.h"

#include <algorithm>

#include "cli/commands.h"
#include "cli/json_event.h"
#include "platform/console.h"

namespace korvel::cli {

// Turns the findings into output and an exit code. The problems are counted over the whole list
// before anything is printed, and that count alone decides the closing verdict and the exit code
// in both forms. With json each finding is an event of its own, the result event comes last and
// the function returns there, so quiet and the reminder shape only the checklist, which is
// gathered whole and written at once.
int PrintFindings(const std::vector<Finding>& findings, const Options& options, std::string_view reminder) {
    const int problems = int(std::count_if(findings.begin(), findings.end(),
                                           [](const Finding& f) { return f.kind == Finding::Kind::Problem; }));
    if (options.json) {
        // Indexed by int(f.kind), so the words must stay in the order of Finding::Kind.
        constexpr const char* kKinds[] = {"ok", "problem", "note"};
        for (const auto& f : findings) {
            JsonEvent event("check", "");
            event.Add("section", f.section).Add("status", kKinds[int(f.kind)]).Add("message", f.text);
            if (!f.todo.empty()) event.Add("todo", f.todo);
            event.Write();
        }
        JsonEvent("result", "").Add("result", problems ? "failed" : "ok").Add("problems", (long long)problems).Write();
        return problems ? kExitFailed : kExitOk;
    }
    std::string text, section;
    for (const auto& f : findings) {
        if (options.quiet && f.kind != Finding::Kind::Problem) continue;
        // A heading is printed when the section differs from that of the last finding shown. Under
        // quiet the skip above comes first, so a section without problems leaves no heading.
        if (f.section != section) text += (section = f.section) + "\n";
        if (f.kind == Finding::Kind::Ok)
            text += "  [ok] " + f.text + "\n";
        else if (f.kind == Finding::Kind::Problem)
            text += "  [!!] " + f.text + "\n       Что делать: " + f.todo + "\n";
        else
            text += "       " + f.text + "\n" + (f.todo.empty() ? "" : "       Что делать: " + f.todo + "\n");
    }
    text += problems ? "\nЕсть что исправить: см. строки с [!!].\n" : "\nВсё готово к работе.\n";
    if (!options.quiet) text += std::string(reminder) + "\n";
    platform::WriteText(stdout, text);
    return problems ? kExitFailed : kExitOk;
}

}  // namespace korvel::cli
