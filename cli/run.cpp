// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run.h"

#include <cstdio>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/json_event.h"
#include "cli/options.h"
#include "device/trace.h"
#include "text/version.h"

namespace korvel::cli {

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseOptions(args);
    if (!parsed) {
        // One line that says what is wrong; the whole usage would bury it.
        if (JsonRequested(args))
            JsonEvent("result", "").Add("result", "usage").Add("message", parsed.error()).Write();
        else
            std::fprintf(stderr, "korvel-cli: %s\nПодробнее: korvel-cli --help\n", parsed.error().c_str());
        return kExitUsage;
    }
    const Options& options = parsed.value();
    if (!options.traceFile.empty() && !korvel::device::TraceTo(options.traceFile)) {
        std::fprintf(stderr, "korvel-cli: не получается записать трассировку в файл '%s'\n", options.traceFile.c_str());
        return kExitUsage;
    }
    switch (options.command) {
        case Command::Help:
            std::fputs(HelpText(options.helpFor), stdout);
            if (options.helpFor == Command::Help) std::fputs(GuideText().c_str(), stdout);
            return kExitOk;
        case Command::Version: std::fputs(korvel::text::VersionText("korvel-cli").c_str(), stdout); return kExitOk;
        case Command::List: return RunList(options);
        case Command::Flash: return RunFlash(options);
        case Command::Erase: return RunErase(options);
        case Command::Reset: return RunReset(options);
        case Command::Monitor: return RunMonitor(options);
        case Command::Doctor: return RunDoctor(options);
    }
    return kExitUsage;
}

}  // namespace korvel::cli
