#include "cli/run.h"

#include <cstdio>

#include "cli/commands.h"
#include "cli/options.h"
#include "device/trace.h"

namespace korvel::cli {

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseOptions(args);
    if (!parsed) {
        std::fprintf(stderr, "korvel-cli: %s\n\n%s", parsed.error().c_str(), kUsage);
        return kExitUsage;
    }
    const Options& options = parsed.value();
    if (!options.traceFile.empty() && !korvel::device::TraceTo(options.traceFile)) {
        std::fprintf(stderr, "korvel-cli: cannot write the trace file '%s'\n", options.traceFile.c_str());
        return kExitUsage;
    }
    switch (options.command) {
        case Command::Help: std::fputs(kUsage, stdout); return kExitOk;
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
