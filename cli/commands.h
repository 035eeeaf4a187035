// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of korvel-cli; each returns the process's exit status.
#include <chrono>
#include <string>

#include "cli/options.h"
#include "cli/target.h"
#include "device/Ftdevice.h"

namespace korvel::cli {

class ConsoleHost;
class ConsoleLog;

// A line of input goes out only once the board has been silent this long: a
// simple firmware does not read its UART while it is still talking, and bytes
// sent then would be lost, as typed ones would be on a real bench.
inline constexpr std::chrono::milliseconds kQuietBeforeSend{100};

enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

int RunList(const Options& options);
int RunFlash(const Options& options);
int RunErase(const Options& options);
int RunReset(const Options& options);
int RunMonitor(const Options& options);
int RunDoctor(const Options& options);
int RunSimulated(const Options& options);
int RunDebug(const Options& options);
int RunCheck(const Options& options);

// Shared by the commands. One reset pulse, logged as the window logs it;
// false when it failed.
bool Reset(FT_Device& device, ConsoleHost& host);
// The log of a one-board command, naming its board in JSON events.
ConsoleLog MakeLog(const Options& options);
// With --json, the end of a command is a "result" event.
void ReportResult(const ConsoleLog& log, int status, std::chrono::steady_clock::time_point started);
// Opens the command's target; null, with the exit status set and the result
// reported, when it cannot be opened.
DevicePtr OpenForCommand(const Options& options, ConsoleLog& log, std::chrono::steady_clock::time_point started,
                         int& status, std::shared_ptr<sim::SimControls>* simulator);
// The end of a command whose device has been closed: a failed save of the
// virtual board's flash fails it; the result is reported.
int FinishCommand(ConsoleLog& log, int status, std::chrono::steady_clock::time_point started,
                  sim::SimControls* simulator);

}  // namespace korvel::cli
