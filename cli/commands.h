#pragma once
// The commands of korvel-cli; each returns the process's exit status.
#include "options.h"

namespace korvel::cli {

enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

int RunList(const Options& options);
int RunFlash(const Options& options);
int RunErase(const Options& options);
int RunReset(const Options& options);
int RunMonitor(const Options& options);
int RunDoctor(const Options& options);

}  // namespace korvel::cli
