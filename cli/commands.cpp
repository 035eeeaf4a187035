// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands.h"

#include <vector>

#include "cli/console_host.h"
#include "cli/json_event.h"
#include "cli/many_boards.h"
#include "cli/target.h"
#include "programmer/hex_file.h"
#include "programmer/loader_session.h"
#include "sim/backend/sim_controls.h"

namespace korvel::cli {

void ReportResult(const ConsoleLog& log, int status, std::chrono::steady_clock::time_point started) {
    if (!log.json()) return;
    const char* result = status == kExitOk ? "ok" : status == kExitInterrupted ? "stopped" : "failed";
    JsonEvent("result", log.board())
        .Add("result", result)
        .Add("seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count())
        .Add("message", status == kExitOk ? std::string() : log.lastMessage())
        .Write();
}

ConsoleLog MakeLog(const Options& options) {
    ConsoleLog log(stderr, options.quiet, options.json);
    log.SetBoard(BoardName(options.target), false);
    return log;
}

DevicePtr OpenForCommand(const Options& options, ConsoleLog& log, std::chrono::steady_clock::time_point started,
                         int& status, std::shared_ptr<sim::SimControls>* simulator) {
    bool unusableArgument = false;
    DevicePtr device = OpenTarget(options.target, options.baudRate, log, &unusableArgument, simulator);
    if (!device) {
        log.ShowFailure();
        status = unusableArgument ? kExitUsage : Interrupted() ? kExitInterrupted : kExitFailed;
        ReportResult(log, status, started);
    }
    return device;
}

int FinishCommand(ConsoleLog& log, int status, std::chrono::steady_clock::time_point started,
                  sim::SimControls* simulator) {
    // The virtual board saves its flash when its device closes; a save that
    // failed, then or during the command, is the run's failure.
    if (const std::string error = simulator ? simulator->TakeFlashError() : std::string(); !error.empty()) {
        log.Line(error);
        if (status == kExitOk) status = kExitFailed;
    }
    if (status == kExitFailed) log.ShowFailure();
    ReportResult(log, status, started);
    return status;
}

namespace {

// Runs a loader operation's body; maps Ctrl+C and failures to the exit status.
template <typename Body>
int WithDevice(const Options& options, Body body) {
    const auto started = std::chrono::steady_clock::now();
    ConsoleLog log = MakeLog(options);
    InstallInterruptHandler();
    int status = kExitOk;
    std::shared_ptr<sim::SimControls> simulator;
    DevicePtr device = OpenForCommand(options, log, started, status, &simulator);
    if (!device) return status;
    status = body(*device, log);
    device.reset();
    return FinishCommand(log, status, started, simulator.get());
}

}  // namespace

// One reset pulse, reported as the window reports it.
bool Reset(FT_Device& device, ConsoleHost& host) {
    const FTDEV_STATUS status = programmer::ResetTarget(device, host);
    if (status != FTDEV_OK) {
        programmer::LogFailure(device, host, "Ошибка сброса", status);
        return false;
    }
    host.LogMessage("Сброс выполнен успешно.");
    return true;
}

int RunFlash(const Options& options) {
    ConsoleLog log = MakeLog(options);
    if (ManyBoards(options)) log.SetBoard("", false);  // the file concerns every board
    // The whole file is validated before any board is touched.
    const programmer::HexFile file = programmer::ReadHexFile(
        options.hexFile, options.dataMemory ? programmer::HexMemory::Data : programmer::HexMemory::Program);
    if (!file.ok()) {
        log.Line(file.error());
        log.ShowFailure();
        ReportResult(log, kExitUsage, std::chrono::steady_clock::now());
        return kExitUsage;
    }
    if (ManyBoards(options)) return RunFlashMany(options, file);

    return WithDevice(options, [&](FT_Device& device, ConsoleLog& deviceLog) {
        ConsoleHost host(device, deviceLog, options.baudRate);
        const programmer::FlashOutcome outcome =
            options.dataMemory ? programmer::FlashData(device, host, file.value())
                               : programmer::Flash(device, host, file.value(), {options.fastBaudRate});
        switch (outcome) {
            case programmer::FlashOutcome::Succeeded: return Interrupted() ? int(kExitInterrupted) : int(kExitOk);
            case programmer::FlashOutcome::Stopped: return int(kExitInterrupted);
            case programmer::FlashOutcome::Failed: break;
        }
        return Interrupted() ? int(kExitInterrupted) : int(kExitFailed);
    });
}

int RunErase(const Options& options) {
    return WithDevice(options, [&](FT_Device& device, ConsoleLog& log) {
        ConsoleHost host(device, log, options.baudRate);
        const bool ok = programmer::ChipErase(
            device, host, options.eraseAll ? programmer::EraseScope::All : programmer::EraseScope::Program);
        if (Interrupted()) return int(kExitInterrupted);
        return ok ? int(kExitOk) : int(kExitFailed);
    });
}

int RunReset(const Options& options) {
    return WithDevice(options, [&](FT_Device& device, ConsoleLog& log) {
        ConsoleHost host(device, log, options.baudRate);
        if (!Reset(device, host)) return int(kExitFailed);
        return Interrupted() ? int(kExitInterrupted) : int(kExitOk);
    });
}

}  // namespace korvel::cli
