// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run.h"

#include <cstdio>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/json_event.h"
#include "cli/options.h"
#include "device/trace.h"
#include "platform/console.h"
#include "text/version.h"

namespace korvel::cli {

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseOptions(args);
    if (!parsed) {
        // One line that says what is wrong; the whole usage would bury it.
        if (JsonRequested(args))
            JsonEvent("result", "").Add("result", "usage").Add("message", parsed.error()).Write();
        else
            platform::WriteText(stderr, "korvel-cli: " + parsed.error() + "\nПодробнее: korvel-cli --help\n");
        return kExitUsage;
    }
    const Options& options = parsed.value();
    if (!options.traceFile.empty() && !korvel::device::TraceTo(options.traceFile)) {
        platform::WriteText(stderr,
                            "korvel-cli: не получается записать трассировку в файл '" + options.traceFile + "'\n");
        return kExitUsage;
    }
    switch (options.command) {
        case Command::Help:
            platform::WriteText(stdout, HelpText(options.helpFor));
            if (options.helpFor == Command::Help) platform::WriteText(stdout, GuideText());
            return kExitOk;
        case Command::Version: platform::WriteText(stdout, korvel::text::VersionText("korvel-cli")); return kExitOk;
        case Command::List: return RunList(options);
        case Command::Flash: return RunFlash(options);
        case Command::Erase: return RunErase(options);
        case Command::Reset: return RunReset(options);
        case Command::Monitor: return RunMonitor(options);
        case Command::Doctor: return RunDoctor(options);
        case Command::Run: return RunSimulated(options);
        case Command::Debug: return RunDebug(options);
        case Command::Check: return RunCheck(options);
    }
    return kExitUsage;
}

}  // namespace korvel::cli
