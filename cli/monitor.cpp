// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli monitor: the window's terminal on the command line. What the
// board sends goes to standard output (and the live log); each line of
// standard input goes to the board.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/result.h"
#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/json_event.h"
#include "cli/target.h"
#include "platform/console.h"
#include "ports/port_identity.h"
#include "ports/rfc2217/rfc2217.h"
#include "programmer/loader_session.h"
#include "sim/backend/sim_controls.h"
#include "terminal/terminal_file_send.h"
#include "terminal/terminal_receive.h"
#include "terminal/terminal_save.h"
#include "terminal/terminal_send.h"
#include "terminal/terminal_stamp.h"
#include "text/format.h"
#include "text/log_line.h"

namespace korvel::cli {
namespace {

// The virtual board's analog outputs as the monitor leaves them.
void LogChipOutputs(ConsoleLog& log, sim::SimControls* controls) {
    if (!controls) return;
    const sim::SimPanelState state = controls->State();
    if (!state.running) return;
    log.Line("DAC0 = " + text::Decimal(state.dacVolts[0], 3) + " В, DAC1 = " + text::Decimal(state.dacVolts[1], 3) +
             " В");
    for (int i = 0; i < 2; ++i)
        if (state.pwmDuty[i] >= 0)
            log.Line(text::Format("PWM%d: %s %%", i, text::Decimal(100.0 * state.pwmDuty[i], 1).c_str()));
}

using Clock = std::chrono::steady_clock;

constexpr auto kPollPeriod = std::chrono::milliseconds(20);
// How long the monitor keeps listening for replies after standard input
// ended, or after its last line went out: however the board goes on, it ends
// then, or sooner once the board has been silent that long.
constexpr auto kQuietAfterInput = std::chrono::milliseconds(500);
// Once standard input has ended, the lines left wait no longer than this for
// the board to pause: a board that streams without end never does.
constexpr auto kPauseAfterInput = std::chrono::milliseconds(150);
// How often a board that went away is looked for.
constexpr auto kReconnectPeriod = std::chrono::milliseconds(500);
// At most this much, for at most this long, is shown before input and Ctrl+C
// are looked at again, however fast the board sends.
constexpr size_t kReceivePassBytes = 1024 * 1024;
constexpr auto kReceivePassTime = std::chrono::milliseconds(50);

class Monitor {
public:
    Monitor(const Options& options, ConsoleLog& log) : options_(options), log_(log) {}
    void SetSimulator(std::shared_ptr<sim::SimControls> simulator) { simulator_ = std::move(simulator); }
    uint64_t ReceivedBytes() const { return receivedBytes_; }

    // Opens what the options ask for besides the board, or says why it cannot.
    Result<Done> Prepare() {
        if (!options_.sendFile.empty()) {
            auto bytes = terminal::ReadFileBytes(options_.sendFile);
            if (!bytes)
                return Result<Done>::Fail(text::Format(terminal::kFileUnreadableFormat, options_.sendFile.c_str()));
            fileBytes_ = std::move(*bytes);
            fileSending_ = true;
        }
        if (options_.logFile.empty() || liveLog_.Open(options_.logFile)) return Result<Done>::Ok({});
        return Result<Done>::Fail(
            text::Format(terminal::SaveStatusFormat(terminal::SaveStatus::OpenFailed), options_.logFile.c_str()));
    }

    int Run(DevicePtr device) {
        // A local port is known again by what it is, not by its path.
        if (LocalPort()) identity_ = ports::IdentifyPort(options_.target.key);
        {
            ConsoleHost host(*device, log_, options_.baudRate);
            // A reset that fails is said; what the board sends is still shown.
            if (options_.resetFirst) Reset(*device, host);
        }
        lastActivity_ = lastReceived_ = lastOwnActivity_ = Clock::now();
        while (!Interrupted()) {
            FTDEV_STATUS status = FTDEV_OK;
            Receive(*device, status);
            if (FT_IsDeviceGone(status) || gone_) {
                log_.Line(programmer::DeviceGoneLine(*device));
                if (!options_.reconnect) return kExitFailed;
                device.reset();
                device = WaitForReturn();
                if (!device) {
                    if (Interrupted()) break;
                    std::fflush(stdout);
                    return kExitFailed;  // it cannot come back, or nothing is left to send it
                }
                gone_ = false;
                continue;
            }
            if (status != FTDEV_OK) {
                LogFailure(*device, "Ошибка чтения", status);
                return kExitFailed;
            }
            ReadInput();
            if (fileSending_) {
                if (!SendFilePiece(*device)) return kExitFailed;
                continue;  // typed lines wait for the file
            }
            const auto now = Clock::now();
            // One line at a time, each after the board's reply has died down;
            // once input has ended and no pause came, all that is left at once.
            const bool noPauseComing = !inputOpen_ && now - lastOwnActivity_ >= kPauseAfterInput;
            if (pending_.find('\n') != std::string::npos) {
                if (now - lastReceived_ < kQuietBeforeSend && !noPauseComing) continue;
                do {
                    if (!SendNextLine(*device)) return kExitFailed;
                } while (noPauseComing && pending_.find('\n') != std::string::npos);
                lastActivity_ = lastReceived_ = lastOwnActivity_ = now;
            } else if (!inputOpen_ &&
                       (now - lastActivity_ > kQuietAfterInput || now - lastOwnActivity_ > kQuietAfterInput)) {
                break;
            }
        }
        std::fflush(stdout);
        if (options_.target.kind == Target::Kind::Simulator && options_.target.simulatorPorts)
            LogChipOutputs(log_, simulator_.get());
        return Interrupted() ? kExitInterrupted : kExitOk;
    }

private:
    bool LocalPort() const {
        return options_.target.kind == Target::Kind::Port && !ports::rfc2217::ParseRfc2217Path(options_.target.key);
    }

    // Looks for the board again every half second, taking standard input in
    // the meantime; null when stopped by Ctrl+C, when standard input has
    // ended (nothing is left to send it) or when it cannot come back.
    DevicePtr WaitForReturn() {
        if (LocalPort() && !identity_.known) return nullptr;
        if (LocalPort() && identity_.pseudoTerminal) {
            log_.Line(
                text::Format("Переподключение к %s невозможно: это псевдотерминал, а его номер получит другая "
                             "программа.",
                             options_.target.key.c_str()));
            return nullptr;
        }
        // A bridge with a serial number is found by it, wherever it comes back.
        Target target = options_.target;
        if (LocalPort() && !identity_.usbSerial.empty()) {
            target.kind = Target::Kind::Device;
            target.key = identity_.usbSerial;
        }
        auto nextLook = Clock::now();
        while (!Interrupted() && inputOpen_) {
            if (Clock::now() >= nextLook) {
                // Only the same device: a stranger's port that took the path is left alone.
                const bool same =
                    target.kind != Target::Kind::Port || !LocalPort() || ports::SamePort(identity_, target.key);
                if (DevicePtr device = same ? ReopenTarget(target, options_.baudRate, log_) : nullptr) {
                    lastActivity_ = lastReceived_ = Clock::now();
                    return device;
                }
                nextLook = Clock::now() + kReconnectPeriod;
            }
            ReadInput();
        }
        return nullptr;
    }

    // A write that found the board gone is no failure when it is waited for.
    bool WriteFailed(const FT_Device& device, FTDEV_STATUS status) {
        if (options_.reconnect && FT_IsDeviceGone(status)) {
            gone_ = true;
            return false;
        }
        LogFailure(device, "Ошибка отправки:", status);
        return true;
    }

    // Everything waiting, at once, so nothing piles up in the queue.
    void Receive(FT_Device& device, FTDEV_STATUS& status) {
        uint8_t buffer[4096];
        size_t taken = 0;
        const auto passEnd = Clock::now() + kReceivePassTime;
        for (int32_t waiting; taken < kReceivePassBytes && Clock::now() < passEnd && !Interrupted() &&
                              (waiting = device.GetQueueStatus(&status)) > 0;) {
            uint32_t got = 0;
            const uint32_t want = uint32_t(std::min<int32_t>(waiting, int32_t(sizeof buffer)));
            const FTDEV_STATUS read = device.Read(buffer, want, &got);
            if (FT_IsDeviceGone(read)) status = read;
            if (read != FTDEV_OK) break;
            Show(std::string_view(reinterpret_cast<const char*>(buffer), got));
            taken += got;
            lastActivity_ = lastReceived_ = Clock::now();
        }
        std::fflush(stdout);
        if (liveLog_.IsOpen() && !liveLog_.Tick()) LiveLogFailed();
    }

    void Show(std::string_view bytes) {
        receivedBytes_ += bytes.size();
        const std::string stamp =
            options_.timestamps ? terminal::LineStamp(std::chrono::system_clock::now()) : std::string();
        bool logFailed = false;
        const std::string shown = received_.Take(bytes, options_.binary, options_.cp866, stamp, logFailed);
        if (options_.json)
            JsonEvent("received", log_.board())
                .Add("time", text::LogTimestamp(std::chrono::system_clock::now(), ":"))
                .Add("text", shown)
                .Write();
        else
            platform::WriteText(stdout, shown);
        if (logFailed) LiveLogFailed();
    }

    void LiveLogFailed() {
        log_.Line(text::Format(korvel::terminal::kLiveLogFailedFormat, liveLog_.Path().c_str()));
        liveLog_.Close();
    }

    void ReadInput() {
        if (!inputOpen_) {
            std::this_thread::sleep_for(kPollPeriod);
            return;
        }
        char chunk[1024];
        const long long n = platform::ReadStandardInput(chunk, sizeof chunk, kPollPeriod);
        if (n == 0) return;
        if (n > 0) {
            pending_.append(chunk, size_t(n));
            return;
        }
        inputOpen_ = false;
        // A last line without its line feed is still a line; a CR it ends
        // with is no half of a CR LF (nothing can follow it now) but text, sent.
        if (!pending_.empty() && pending_.back() != '\n') {
            lastCrIsText_ = pending_.back() == '\r';
            pending_ += '\n';
        }
        lastActivity_ = lastOwnActivity_ = Clock::now();
    }

    // The first line waiting; false when the write failed (logged).
    bool SendNextLine(FT_Device& device) {
        const size_t eol = pending_.find('\n');
        std::string line = pending_.substr(0, eol);
        pending_.erase(0, eol + 1);
        const bool lastLine = pending_.empty() && !inputOpen_;
        if (!line.empty() && line.back() == '\r' && !(lastLine && lastCrIsText_)) line.pop_back();
        return SendLine(device, line);
    }

    // The next piece of the file, at the line's pace; false when the write failed (logged).
    bool SendFilePiece(FT_Device& device) {
        const size_t piece =
            std::min(fileBytes_.size() - fileSent_, terminal::FilePieceBytes(options_.baudRate, kPollPeriod));
        uint32_t written = 0;
        if (piece > 0) {
            const FTDEV_STATUS sent = device.Write(fileBytes_.data() + fileSent_, uint32_t(piece), &written);
            if (sent != FTDEV_OK) return !WriteFailed(device, sent);
        }
        fileSent_ += std::min<size_t>(written, piece);
        if (fileSent_ == fileBytes_.size()) {
            fileSending_ = false;
            log_.Line(text::Format(terminal::kFileSentFormat, options_.sendFile.c_str()));
            lastActivity_ = lastOwnActivity_ = Clock::now();
        }
        return true;
    }

    // False when the write failed (logged).
    bool SendLine(FT_Device& device, const std::string& line) {
        const terminal::SendBytes out = terminal::BuildSendBytes(line, options_.binary, options_.lineEnd);
        if (out.HasOddDigits()) {
            log_.Line(
                text::Format("Ошибка: введено нечётное количество шестнадцатеричных символов (%d).", out.oddDigits));
            return true;
        }
        if (out.bytes.empty()) return true;
        uint32_t written = 0;
        const FTDEV_STATUS sent = device.Write(out.bytes.data(), uint32_t(out.bytes.size()), &written);
        return sent == FTDEV_OK || !WriteFailed(device, sent);
    }

    // The failure's line and, when the system said why, the cause's.
    void LogFailure(const FT_Device& device, const char* what, FTDEV_STATUS status) {
        log_.Line(FT_StatusLine(what, status));
        LogCause(log_, device.LastOsError());
    }

    const Options& options_;
    ConsoleLog& log_;
    std::shared_ptr<sim::SimControls> simulator_;
    uint64_t receivedBytes_ = 0;
    terminal::ReceivedText received_;
    terminal::LiveLog& liveLog_ = received_.Log();
    std::string fileBytes_;
    size_t fileSent_ = 0;
    bool fileSending_ = false;
    bool gone_ = false;
    bool inputOpen_ = true;
    bool lastCrIsText_ = false;
    ports::PortIdentity identity_;
    std::string pending_;
    Clock::time_point lastActivity_;
    Clock::time_point lastReceived_;
    Clock::time_point lastOwnActivity_;  // a line sent, the file sent, the end of input
};

}  // namespace

int RunMonitor(const Options& options) {
    const auto started = std::chrono::steady_clock::now();
    ConsoleLog log = MakeLog(options);
    InstallInterruptHandler();
    Monitor monitor(options, log);
    if (const Result<Done> prepared = monitor.Prepare(); !prepared) {
        log.Line(prepared.error());
        log.ShowFailure();
        ReportResult(log, kExitUsage, started);
        return kExitUsage;
    }
    int status = kExitOk;
    std::shared_ptr<sim::SimControls> simulator;
    DevicePtr device = OpenForCommand(options, log, started, status, &simulator);
    if (!device) return status;
    // An erased virtual board is silent, as a real one: said once, as the window does.
    if (simulator && simulator->ProgramEmpty()) log.Line(sim::kSimulatorProgramEmptyLine);
    monitor.SetSimulator(simulator);
    status = monitor.Run(std::move(device));
    // The virtual board tells what it saw inside the chip.
    if (simulator)
        for (const std::string& finding : simulator->Findings(uint32_t(options.baudRate), monitor.ReceivedBytes()))
            log.Line(finding);
    return FinishCommand(log, status, started, simulator.get());
}

}  // namespace korvel::cli
