#include "commands.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console_host.h"
#include "hex_file.h"
#include "json_event.h"
#include "many_boards.h"
#include "loader_session.h"
#include "sim_backend.h"
#include "target.h"
#include "terminal_render.h"
#include "terminal_send.h"
#include "cp1251.h"
#include "format.h"

namespace korvel::cli {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(20);
// How long the monitor keeps listening for replies after standard input ended.
constexpr auto kQuietAfterInput = std::chrono::milliseconds(500);
// A line of input goes out only once the board has been silent this long: a
// simple firmware does not read its UART while it is still talking, and bytes
// sent then would be lost, as typed ones would be on a real bench.
constexpr auto kQuietBeforeSend = std::chrono::milliseconds(100);

// Runs a loader operation's body; maps Ctrl+C and failures to the exit status.
// With --json, the end of a command is a "result" event.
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

// Runs a loader operation's body; maps Ctrl+C and failures to the exit status.
template <typename Body>
int WithDevice(const Options& options, Body body) {
    const auto started = std::chrono::steady_clock::now();
    ConsoleLog log = MakeLog(options);
    InstallInterruptHandler();
    bool unusableArgument = false;
    DevicePtr device = OpenTarget(options.target, options.baudRate, log, &unusableArgument);
    if (!device) {
        log.ShowFailure();
        const int status = unusableArgument ? kExitUsage : kExitFailed;
        ReportResult(log, status, started);
        return status;
    }
    int status = body(*device, log);
    // Closing the virtual board saves its flash; a save that failed, then or
    // during the operation, is the run's failure.
    device.reset();
    if (const std::string error = device::TakeSimulatorFlashError(); !error.empty()) {
        log.Line(error);
        if (status == kExitOk) status = kExitFailed;
    }
    if (status == kExitFailed) log.ShowFailure();
    ReportResult(log, status, started);
    return status;
}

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

std::string DeviceGoneLine(const FT_Device& device, const Target& target) {
    const std::string name = text::Cp1251ToUtf8(device.GetInfo().Description);
    return text::Format("Устройство отключено: %s", name.empty() ? target.key.c_str() : name.c_str());
}

}  // namespace

int RunFlash(const Options& options) {
    ConsoleLog log = MakeLog(options);
    if (ManyBoards(options)) log.SetBoard("", false);  // the file concerns every board
    // The whole file is validated before any board is touched.
    const programmer::HexFile file = programmer::ReadHexFile(
        options.hexFile, options.dataMemory ? programmer::HexMemory::Data : programmer::HexMemory::Program);
    if (!file.ok) {
        log.Line(file.error);
        log.ShowFailure();
        ReportResult(log, kExitUsage, std::chrono::steady_clock::now());
        return kExitUsage;
    }
    if (ManyBoards(options)) return RunFlashMany(options, file);

    return WithDevice(options, [&](FT_Device& device, ConsoleLog& deviceLog) {
        ConsoleHost host(device, deviceLog, options.baudRate);
        const programmer::FlashOutcome outcome =
            options.dataMemory ? programmer::FlashData(device, host, file.records)
                               : programmer::Flash(device, host, file.records, {options.fastBaudRate});
        switch (outcome) {
            case programmer::FlashOutcome::Succeeded:
                return Interrupted() ? int(kExitInterrupted) : int(kExitOk);
            case programmer::FlashOutcome::Stopped:
                return int(kExitInterrupted);
            case programmer::FlashOutcome::Failed:
                break;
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

int RunMonitor(const Options& options) {
    return WithDevice(options, [&](FT_Device& device, ConsoleLog& log) {
        ConsoleHost host(device, log, options.baudRate);
        // A reset that fails is said; what the board sends is still shown.
        if (options.resetFirst) Reset(device, host);
        bool inputOpen = true;
        std::string pending;
        auto lastActivity = std::chrono::steady_clock::now();
        auto lastReceived = lastActivity;
        uint8_t buffer[4096];
        while (!Interrupted()) {
            // Everything waiting is taken at once, so nothing piles up in the queue.
            FTDEV_STATUS status = 0;
            for (int32_t waiting; (waiting = device.GetQueueStatus(&status)) > 0;) {
                uint32_t got = 0;
                const uint32_t want = uint32_t(std::min<int32_t>(waiting, int32_t(sizeof buffer)));
                const FTDEV_STATUS read = device.Read(buffer, want, &got);
                if (FT_IsDeviceGone(read)) status = read;
                if (read != FTDEV_OK) break;
                const std::string shown = terminal::RenderReceived(
                    std::string_view(reinterpret_cast<const char*>(buffer), got), options.binary, options.cp866);
                if (options.json) JsonEvent("received", log.board()).Add("text", shown).Write();
                else std::fwrite(shown.data(), 1, shown.size(), stdout);
                lastActivity = lastReceived = std::chrono::steady_clock::now();
            }
            std::fflush(stdout);
            if (FT_IsDeviceGone(status)) {
                log.Line(DeviceGoneLine(device, options.target));
                return int(kExitFailed);
            }
            if (status != FTDEV_OK) {
                log.Line(FT_StatusLine("Ошибка чтения", status));
                LogCause(log, device.LastOsError());
                return int(kExitFailed);
            }

            if (inputOpen) {
                pollfd in{STDIN_FILENO, POLLIN, 0};
                if (::poll(&in, 1, int(kPollPeriod.count())) > 0) {
                    char chunk[1024];
                    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
                    if (n <= 0) {
                        inputOpen = false;
                        // A last line without its line feed is still a line.
                        if (!pending.empty() && pending.back() != '\n') pending += '\n';
                        lastActivity = std::chrono::steady_clock::now();
                    } else {
                        pending.append(chunk, size_t(n));
                    }
                }
            } else {
                std::this_thread::sleep_for(kPollPeriod);
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReceived >= kQuietBeforeSend) {
                // One line at a time, each after the board's reply has died down.
                if (const size_t eol = pending.find('\n'); eol != std::string::npos) {
                    std::string line = pending.substr(0, eol);
                    pending.erase(0, eol + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    const terminal::SendBytes out = terminal::BuildSendBytes(line, options.binary);
                    if (out.HasOddDigits()) {
                        log.Line(text::Format("Ошибка: введено нечётное количество шестнадцатеричных символов (%d).",
                                              out.oddDigits));
                    } else if (!out.bytes.empty()) {
                        uint32_t written = 0;
                        const FTDEV_STATUS sent =
                            device.Write(out.bytes.data(), uint32_t(out.bytes.size()), &written);
                        if (sent != FTDEV_OK) {
                            log.Line(FT_StatusLine("Ошибка отправки:", sent));
                            LogCause(log, device.LastOsError());
                            return int(kExitFailed);
                        }
                        lastActivity = lastReceived = now;
                    }
                } else if (!inputOpen && now - lastActivity > kQuietAfterInput) {
                    break;
                }
            }
        }
        std::fflush(stdout);
        return Interrupted() ? int(kExitInterrupted) : int(kExitOk);
    });
}

}  // namespace korvel::cli
