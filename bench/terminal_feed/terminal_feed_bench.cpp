// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal under a firehose: the simulated board in real time sends
// "0123456789" back to back at 3 Mbit/s (about 300 kB/s) into the real main
// window (its logic, its Qt binding, its 20 ms timer and the terminal view)
// on Qt's offscreen platform, in text mode and in binary mode.
//
// Reports bytes lost, CPU seconds per MB received, and per 10 MB of content
// the receive ticks (mean, 99th percentile, longest) and the longest repaint
// of the window. A first run drains the board without the window to
// show what the simulated board and the device layer cost by themselves.
// Last, the save of the whole content as the save handler does it.
//
// The save run: the terminal prefilled with 50 M characters, the board
// streaming at 3 Mbit/s, the window's save (what "Сохранить" does once its
// dialog has closed) started from its event loop. Reports bytes lost (must be
// 0), how long the save took, and the longest tick during it: the longest
// time between two polls of the receive queue.
//
// Usage: terminal_feed_bench [seconds per run, default 60] [text|binary|both|save]
//        [prefill MB for text mode, default 0; for the save run, default 50]
#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/components.h"
#include "app/qt/main_window.h"
#include "app/qt/terminal_view.h"
#include "device/Ftdevice.h"
#include "device/backend.h"
#include "device/registry.h"
#include "sim/backend/sim_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvel::app::Cid;
using korvel::app::TerminalView;

constexpr uint32_t kTopSpeed = 3'000'000;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's CPU time: a tick that took long on the clock but not here was
// kept waiting by other work on the machine.
double ThreadCpuMillis() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Times every event of one kind that reaches one object, the whole handling
// between the two clock readings: the event is delivered from the filter.
class EventTimer : public QObject {
public:
    EventTimer(QEvent::Type type, std::function<void(double ms, double cpuMs)> onEvent)
        : type_(type), onEvent_(std::move(onEvent)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != type_) return false;
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMillis();
        watched->event(event);
        onEvent_(Millis(Clock::now() - start), ThreadCpuMillis() - cpuStart);
        return true;
    }

private:
    QEvent::Type type_;
    std::function<void(double ms, double cpuMs)> onEvent_;
};

struct Bracket {
    int ticks = 0;
    double maxTick = 0;
    double maxTickCpu = 0;
    std::vector<double> tickMs;
    int paints = 0;
    double maxPaint = 0;
};

void RunFor(int seconds) {
    QTimer stop;
    stop.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
    stop.start(seconds * 1000);
    loop.exec();
}

std::shared_ptr<korvel::sim::Board> ChatteringBoard() {
    korvel::sim::SimulatorOptions options;
    options.timing = korvel::sim::TimingMode::RealTime;
    auto board = korvel::sim::EnableSimulator(options).value().board;
    if (!board) {
        std::fprintf(stderr, "no simulated board\n");
        std::exit(1);
    }
    return board;
}

void Chatter(korvel::sim::Board& board) {
    korvel::sim::BoardFaults faults;
    faults.chatteringFirmware = true;
    board.SetFaults(faults);
}

// The simulated board and the device layer alone: a 20 ms timer that drains
// the queue and throws the bytes away.
void Baseline(int seconds) {
    auto board = ChatteringBoard();
    FTDEV_STATUS status = 0;
    std::unique_ptr<FT_Device> device(FT_Device::Create(korvel::sim::kSimulatorSerial, &status));
    if (!device) {
        std::fprintf(stderr, "cannot open the simulated board: %u\n", status);
        std::exit(1);
    }
    device->SetBaudRate(kTopSpeed);
    device->SetTimeouts(500, 500);
    Chatter(*board);
    uint64_t received = 0;
    std::vector<char> buffer(1 << 16);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (int32_t n; (n = device->GetQueueStatus(nullptr)) > 0;) {
            uint32_t got = 0;
            if (device->Read(buffer.data(), std::min<uint32_t>(n, buffer.size()), &got) != 0 || got == 0) break;
            received += got;
        }
    });
    const double cpu0 = CpuSeconds();
    timer.start(20);
    RunFor(seconds);
    timer.stop();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("board and device layer alone, %d s: %.1f MB received, %llu lost, %.4f CPU s/MB\n", seconds,
                received / 1e6, static_cast<unsigned long long>(board->LostBytes()), cpu / (received / 1e6));
    device.reset();
    korvel::sim::DisableSimulator();
}

// The simulated board's device with every poll of its receive queue timed.
class PollTimes {
public:
    void Start() { polls_.clear(), on_ = true; }
    void Stop() { on_ = false; }
    void Poll() {
        if (on_) polls_.push_back(Clock::now());
    }
    // The longest time between two polls while timing, and how many there were.
    double LongestGapMs() const {
        double longest = 0;
        for (size_t i = 1; i < polls_.size(); ++i) longest = std::max(longest, Millis(polls_[i] - polls_[i - 1]));
        return longest;
    }
    size_t Count() const { return polls_.size(); }

private:
    bool on_ = false;
    std::vector<Clock::time_point> polls_;
};

class TimedPort final : public korvel::device::Port {
public:
    TimedPort(std::unique_ptr<Port> inner, PollTimes& times) : inner_(std::move(inner)), times_(times) {}
    FT_STATUS Read(uint8_t* b, uint32_t n, uint32_t* got) override { return inner_->Read(b, n, got); }
    FT_STATUS Write(const uint8_t* b, uint32_t n, uint32_t* put) override { return inner_->Write(b, n, put); }
    FT_STATUS SetBaudRate(uint32_t rate) override { return inner_->SetBaudRate(rate); }
    FT_STATUS SetDataCharacteristics(uint8_t w, uint8_t s, uint8_t p) override {
        return inner_->SetDataCharacteristics(w, s, p);
    }
    FT_STATUS SetFlowControl(uint16_t m, uint8_t on, uint8_t off) override {
        return inner_->SetFlowControl(m, on, off);
    }
    FT_STATUS SetTimeouts(uint32_t r, uint32_t w) override { return inner_->SetTimeouts(r, w); }
    FT_STATUS SetDtr(bool on) override { return inner_->SetDtr(on); }
    FT_STATUS SetRts(bool on) override { return inner_->SetRts(on); }
    FT_STATUS GetQueueStatus(uint32_t* rx) override {
        times_.Poll();
        return inner_->GetQueueStatus(rx);
    }
    FT_STATUS Purge(uint32_t mask) override { return inner_->Purge(mask); }
    FT_STATUS GetDeviceInfo(uint32_t* t, uint32_t* id, std::string* sn, std::string* d) override {
        return inner_->GetDeviceInfo(t, id, sn, d);
    }

private:
    std::unique_ptr<Port> inner_;
    PollTimes& times_;
};

class TimedBackend final : public korvel::device::Backend {
public:
    TimedBackend(std::shared_ptr<korvel::sim::Board> board, PollTimes& times)
        : inner_(std::move(board)), times_(times) {}
    FT_STATUS List(std::vector<korvel::device::DeviceEntry>& out) override { return inner_.List(out); }
    FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<korvel::device::Port>& port) override {
        std::unique_ptr<korvel::device::Port> opened;
        const FT_STATUS status = inner_.Open(key, byPath, opened);
        if (opened) port = std::make_unique<TimedPort>(std::move(opened), times_);
        return status;
    }

private:
    korvel::sim::SimBackend inner_;
    PollTimes& times_;
};

// Whether the view holds the chatter's digits without a gap; the count of bytes they stand for.
bool Unbroken(const TerminalView& view, bool binary, uint64_t& bytes) {
    bool ok = true;
    int last = -1;
    size_t at = 0;
    bytes = 0;
    view.forEachChunk([&](QStringView piece) {
        for (QChar ch : piece) {
            const size_t phase = at++;
            if (binary) {
                // "3d " per byte
                const int p = static_cast<int>(phase % 3);
                if (p == 0) {
                    ok = ok && ch == QLatin1Char('3');
                    continue;
                }
                if (p == 2) {
                    ok = ok && ch == QLatin1Char(' ');
                    continue;
                }
            }
            const int digit = ch.unicode() - '0';
            if (digit < 0 || digit > 9 || (last >= 0 && digit != (last + 1) % 10)) ok = false;
            last = digit;
            ++bytes;
        }
    });
    return ok;
}

// Fills the terminal as though the board had been talking for a long while;
// the text ends on a 9, and the board starts at 0.
void Prefill(korvel::app::KorvelWindow& window, const TerminalView& view, qsizetype characters) {
    std::string digits;
    for (int i = 0; i < 12000; ++i) digits += static_cast<char>('0' + i % 10);
    while (view.length() < characters)
        for (size_t at = 0; at < digits.size(); at += 120)
            window.Form().TerminalAppend(std::string_view(digits).substr(at, 120));
}

void Feed(int seconds, bool binary, int prefillMb) {
    auto board = ChatteringBoard();
    korvel::app::KorvelWindow window;
    window.show();
    QApplication::processEvents();
    auto* view = window.findChild<TerminalView*>(korvel::app::ComponentName(Cid::MemoTerminal));
    auto* timer = window.findChild<QTimer*>(korvel::app::ComponentName(Cid::TimerQueueReader));
    korvel::app::UserInterface& ui = window.Ui();
    if (binary) ui.SetMenuChecked(Cid::MenuItemTerminalModeBinary, true);

    if (prefillMb > 0) Prefill(window, *view, static_cast<qsizetype>(prefillMb) * 1000 * 1000);
    const qsizetype prefilled = view->length();

    window.Form().BaudRate = kTopSpeed;
    window.Form().ConnectDevice(korvel::sim::kSimulatorSerial);
    if (!window.Form().Device) {
        std::fprintf(stderr, "cannot connect to the simulated board\n");
        std::exit(1);
    }

    std::map<int, Bracket> brackets;
    auto bracket = [&] { return static_cast<int>(view->length() / 10'000'000); };
    bool measuring = true;
    // The receive timer's ticks, and the window's repaints (which follow an
    // append as a separate event, so they add to the time the GUI is busy).
    EventTimer tickTimer(QEvent::Timer, [&](double ms, double cpuMs) {
        Bracket& b = brackets[bracket()];
        ++b.ticks;
        b.maxTick = std::max(b.maxTick, ms);
        b.maxTickCpu = std::max(b.maxTickCpu, cpuMs);
        b.tickMs.push_back(ms);
    });
    EventTimer paintTimer(QEvent::UpdateRequest, [&](double ms, double) {
        if (!measuring) return;
        Bracket& b = brackets[bracket()];
        ++b.paints;
        b.maxPaint = std::max(b.maxPaint, ms);
    });
    timer->installEventFilter(&tickTimer);
    window.installEventFilter(&paintTimer);

    Chatter(*board);
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    RunFor(seconds);
    measuring = false;
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const uint64_t lost = board->LostBytes();
    timer->removeEventFilter(&tickTimer);
    window.removeEventFilter(&paintTimer);
    window.Form().DisconnectDevice();

    uint64_t bytes = 0;
    const bool unbroken = Unbroken(*view, binary, bytes);
    // Only what the board sent counts as received.
    const uint64_t prefillBytes = binary ? 0 : static_cast<uint64_t>(prefilled);
    const double mb = static_cast<double>(bytes - prefillBytes) / 1e6;
    std::printf("\n%s mode, %.0f s%s: %.2f MB received (%.0f kB/s), content %.1f M characters\n",
                binary ? "binary" : "text", wall, prefillMb ? " after a prefill" : "", mb, mb * 1000 / wall,
                view->length() / 1e6);
    std::printf("  lost %llu bytes; digits %s; CPU %.2f s = %.4f CPU s/MB; peak RSS %ld MiB\n",
                static_cast<unsigned long long>(lost), unbroken ? "unbroken" : "BROKEN", cpu, cpu / mb, PeakRssMiB());
    std::printf("  %10s %7s %9s %9s %9s %13s %8s %13s\n", "content", "ticks", "mean ms", "p99 ms", "max ms",
                "max CPU ms", "paints", "max paint ms");
    for (auto& [index, b] : brackets) {
        if (b.ticks == 0) continue;
        std::sort(b.tickMs.begin(), b.tickMs.end());
        double sum = 0;
        for (double v : b.tickMs) sum += v;
        std::printf("  %4d-%-3d MB %7d %9.3f %9.3f %9.3f %13.3f %8d %13.3f\n", index * 10, index * 10 + 10, b.ticks,
                    sum / b.ticks, b.tickMs[b.tickMs.size() * 99 / 100], b.maxTick, b.maxTickCpu, b.paints, b.maxPaint);
    }

    // The save handler's work once the dialog has closed.
    const auto path = std::filesystem::temp_directory_path() / "korvel-terminal-feed-bench.txt";
    const long rssBefore = PeakRssMiB();
    const auto save0 = Clock::now();
    const size_t logLines =
        window.findChild<QPlainTextEdit*>(korvel::app::ComponentName(Cid::MemoLog))->document()->blockCount();
    window.Form().SaveTerminal(path.string());
    const double saveMs = Millis(Clock::now() - save0);
    const bool saved =
        window.findChild<QPlainTextEdit*>(korvel::app::ComponentName(Cid::MemoLog))->document()->blockCount() ==
        static_cast<int>(logLines);
    std::printf("  save of %.1f M characters: %.0f ms, %s, %.1f MB file; peak RSS %ld -> %ld MiB\n",
                view->length() / 1e6, saveMs, saved ? "ok" : "FAILED", std::filesystem::file_size(path) / 1e6,
                rssBefore, PeakRssMiB());
    std::filesystem::remove(path);
    korvel::sim::DisableSimulator();
}

void SaveWhileStreaming(int prefillMb) {
    auto board = ChatteringBoard();
    // The same board behind a backend that times the window's polls.
    korvel::sim::DisableSimulator();
    PollTimes polls;
    korvel::device::ScopedBackend timed(std::make_shared<TimedBackend>(board, polls));
    korvel::app::KorvelWindow window;
    window.show();
    QApplication::processEvents();
    auto* view = window.findChild<TerminalView*>(korvel::app::ComponentName(Cid::MemoTerminal));
    auto* log = window.findChild<QPlainTextEdit*>(korvel::app::ComponentName(Cid::MemoLog));
    Prefill(window, *view, static_cast<qsizetype>(prefillMb) * 1000 * 1000);
    const qsizetype prefilled = view->length();

    window.Form().BaudRate = kTopSpeed;
    window.Form().ConnectDevice(korvel::sim::kSimulatorSerial);
    if (!window.Form().Device) {
        std::fprintf(stderr, "cannot connect to the simulated board\n");
        std::exit(1);
    }
    Chatter(*board);
    RunFor(2);  // streaming in its stride

    const auto path = std::filesystem::temp_directory_path() / "korvel-terminal-save-bench.txt";
    const int logLines = log->document()->blockCount();
    double saveMs = 0;
    qsizetype atSave = 0;
    QTimer::singleShot(0, &window, [&] {
        atSave = view->length();
        polls.Start();
        const auto save0 = Clock::now();
        window.Form().SaveTerminal(path.string());
        saveMs = Millis(Clock::now() - save0);
        polls.Stop();
    });
    RunFor(2);
    window.Form().DisconnectDevice();

    uint64_t bytes = 0;
    const bool unbroken = Unbroken(*view, false, bytes);
    const bool saved = log->document()->blockCount() == logLines + 1;  // the disconnect's line only
    std::printf("\nsave while streaming at 3 Mbit/s: %.1f M characters saved in %.0f ms, %s, %.1f MB file\n",
                atSave / 1e6, saveMs, saved ? "ok" : "FAILED", std::filesystem::file_size(path) / 1e6);
    std::printf(
        "  lost %llu bytes; digits %s; %.2f MB received in all; %zu polls during the save, longest tick "
        "(time between two polls) %.1f ms; peak RSS %ld MiB\n",
        static_cast<unsigned long long>(board->LostBytes()), unbroken ? "unbroken" : "BROKEN",
        static_cast<double>(bytes - static_cast<uint64_t>(prefilled)) / 1e6, polls.Count(), polls.LongestGapMs(),
        PeakRssMiB());
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::string modes = argc > 2 ? argv[2] : "both";
    if (modes == "save") {
        SaveWhileStreaming(argc > 3 ? std::atoi(argv[3]) : 50);
        return 0;
    }
    const int prefillMb = argc > 3 ? std::atoi(argv[3]) : 0;
    Baseline(std::min(seconds, 20));
    if (modes == "text" || modes == "both") Feed(seconds, false, prefillMb);
    if (modes == "binary" || modes == "both") Feed(seconds, true, 0);
    if (modes == "both") SaveWhileStreaming(50);
    return 0;
}
