// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli check: a group's programs against one expected output, each on
// a virtual board of its own, side by side over the host's cores; a table
// of verdicts sorted by name, and a CSV or JSON of it for a grade book.
// Nothing is written into the students' folder: C sources are compiled in a
// temporary folder.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/expectation.h"
#include "cli/json_event.h"
#include "cli/judged_run.h"
#include "cli/program_file.h"
#include "platform/console.h"
#include "platform/path.h"
#include "sim/backend/sim_board_controls.h"
#include "sim/backend/sim_controls.h"
#include "terminal/terminal_file_send.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;  // as the table shows it: relative to the folder named
    std::string path;
};

struct Verdict {
    bool pass = false;
    double seconds = 0;
    std::string reason;  // the first difference, the refusal, and the findings
    std::vector<std::string> findings;
};

// .hex before .ihx before .c, for one base name.
int Preference(const fs::path& file) {
    const std::string ext = platform::PathToUtf8(file.extension());
    if (ext == ".hex") return 0;
    if (ext == ".ihx") return 1;
    if (ext == ".c") return 2;
    return -1;
}

using Found = Result<std::vector<Program>>;

// The programs the arguments name, one per base name; or the usage line.
Found FindPrograms(const Options& options) {
    struct Choice {
        int preference;
        Program program;
    };
    std::map<std::string, Choice> chosen;  // by base name
    // `shown`: the file's name relative to the folder named, or as given.
    const auto offer = [&](const fs::path& shown, const fs::path& file) {
        const int preference = Preference(file);
        if (preference < 0) return;
        const std::string base = platform::PathToUtf8(fs::path(shown).replace_extension());
        const Choice choice{preference, {platform::PathToUtf8(shown), platform::PathToUtf8(file)}};
        auto [it, added] = chosen.try_emplace(base, choice);
        if (!added && preference < it->second.preference) it->second = choice;
    };
    for (const std::string& argument : options.programs) {
        const fs::path path = platform::PathFromUtf8(argument);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            const size_t before = chosen.size();
            const auto add = [&](const fs::directory_entry& entry) {
                std::error_code e;
                if (entry.is_regular_file(e)) offer(entry.path().lexically_relative(path), entry.path());
            };
            if (options.recursive) {
                for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error),
                     end;
                     !error && it != end; it.increment(error))
                    add(*it);
            } else {
                for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) add(*it);
            }
            if (error) return Found::Fail(text::Format("папку «%s» не прочитать", argument.c_str()));
            if (chosen.size() == before)
                return Found::Fail(text::Format("в папке «%s» нет программ (.hex, .ihx, .c)%s", argument.c_str(),
                                                options.recursive ? "" : "; вложенные папки — с --recursive"));
        } else if (fs::is_regular_file(path, error) && Preference(path) >= 0) {
            offer(path.filename(), path);
        } else {
            return Found::Fail(text::Format("«%s» — не папка и не программа (.hex, .ihx, .c)", argument.c_str()));
        }
    }
    std::vector<Program> programs;
    for (const auto& [base, choice] : chosen) programs.push_back(choice.program);
    std::sort(programs.begin(), programs.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
    return Found::Ok(std::move(programs));
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::string part : parts) {
        if (!part.empty() && part.back() == '.') part.pop_back();  // the joint's "; " ends it
        if (part.empty()) continue;
        out += (out.empty() ? "" : "; ") + part;
    }
    return out;
}

Verdict Judge(const Program& program, const Options& options, const Expectation& expected, const std::string& input) {
    Verdict verdict;
    Result<ProgramFile> file = LoadProgram(program.path);
    if (!file) {
        verdict.reason = file.error();
        return verdict;
    }
    auto board = MakeProgramBoard("", file.value().records);
    if (!board) {
        verdict.reason = board.error();
        return verdict;
    }
    const auto controls = sim::MakeSimControls(board.value());
    for (const auto& [channel, volts] : options.target.simulatorAdc) controls->SetAdcVolts(channel, volts);
    for (const auto& pin : options.target.simulatorPins) controls->SetPinLow(pin.port, pin.bit, pin.low);
    JudgedRunSettings settings;
    settings.seconds = options.seconds;
    settings.baudRate = uint32_t(options.baudRate);
    settings.input = input;
    settings.binary = options.binary;
    settings.cp866 = options.cp866;
    settings.untilQuietMs = options.untilQuietMs;
    if (options.untilMatch) settings.untilMatch = &expected;
    const JudgedRun run = RunJudged(board.value(), settings, file.value().info ? &*file.value().info : nullptr);
    verdict.seconds = run.seconds;
    verdict.findings = run.findings;
    if (run.status != sim::HostStatus::Ok) {
        verdict.reason = "виртуальная плата перестала отвечать";
    } else if (run.interrupted) {
        verdict.reason = "остановлено";
    } else {
        const std::string difference = FirstDifference(expected, run.shown);
        verdict.pass = difference.empty();
        if (!verdict.pass) verdict.reason = Joined({difference, Joined(run.findings)});
    }
    return verdict;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Padded(const std::string& text, size_t columns) {
    const size_t shown = TextColumns(text);
    return text + std::string(columns > shown ? columns - shown : 0, ' ');
}

// The table on standard output: file, verdict, board seconds, reason.
void PrintTable(const std::vector<Program>& programs, const std::vector<Verdict>& verdicts) {
    size_t width = TextColumns("файл");
    for (const Program& p : programs) width = std::max(width, TextColumns(p.name));
    std::string out = Padded("файл", width) + "  " + Padded("вердикт", 10) + "  время, с  причина\n";
    for (size_t i = 0; i < programs.size(); ++i) {
        const Verdict& v = verdicts[i];
        out += Padded(programs[i].name, width) + "  " + Padded(v.pass ? "зачтено" : "не зачтено", 10) + "  " +
               Padded(text::Decimal(v.seconds, 2), 8) + "  " + v.reason + "\n";
    }
    platform::WriteText(stdout, out);
}

bool WriteCsv(const std::string& path, const std::vector<Program>& programs, const std::vector<Verdict>& verdicts) {
    std::ofstream out(platform::PathFromUtf8(path), std::ios::binary);
    out << "file,verdict,seconds,reason\r\n";
    for (size_t i = 0; i < programs.size(); ++i)
        out << CsvField(programs[i].name) << ',' << (verdicts[i].pass ? "pass" : "fail") << ','
            << text::Format("%.2f", verdicts[i].seconds) << ',' << CsvField(verdicts[i].reason) << "\r\n";
    out.close();
    return bool(out);
}

}  // namespace

int RunCheck(const Options& options) {
    const auto started = Clock::now();
    ConsoleLog log(stderr, options.quiet, options.json);
    InstallInterruptHandler();
    const auto usage = [&](const std::string& why) {
        log.Line("Ошибка: " + why);
        ReportResult(log, kExitUsage, started);
        return kExitUsage;
    };
    auto expected = LoadExpectation(options);
    if (!expected) return usage(expected.error());
    std::string input;
    if (!options.inputFile.empty()) {
        auto bytes = terminal::ReadFileBytes(options.inputFile);
        if (!bytes) return usage(text::Format(terminal::kFileUnreadableFormat, options.inputFile.c_str()));
        input = std::move(*bytes);
    }
    Found found = FindPrograms(options);
    if (!found) return usage(found.error());
    const std::vector<Program>& programs = found.value();

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t jobs = std::min<size_t>(options.jobs > 0 ? size_t(options.jobs) : cores, programs.size());
    std::vector<Verdict> verdicts(programs.size());
    std::atomic<size_t> next{0};
    std::mutex progress;
    size_t done = 0;
    const bool redraw = !options.json && !options.quiet && CanRedraw(stderr);
    const auto worker = [&] {
        for (size_t i = next++; i < programs.size() && !Interrupted(); i = next++) {
            verdicts[i] = Judge(programs[i], options, expected.value(), input);
            const std::lock_guard lock(progress);
            ++done;
            if (redraw)
                platform::WriteText(stderr, text::Format("\rПроверено %d из %d", int(done), int(programs.size())));
        }
    };
    std::vector<std::thread> threads;
    for (size_t j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    // Spaces over the progress line: no escape sequence, which a Windows
    // console may show as text.
    if (redraw) platform::WriteText(stderr, "\r" + std::string(40, ' ') + "\r");
    if (Interrupted()) {
        ReportResult(log, kExitInterrupted, started);
        return kExitInterrupted;
    }

    const size_t passed =
        size_t(std::count_if(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.pass; }));
    if (options.json) {
        for (size_t i = 0; i < programs.size(); ++i)
            JsonEvent("program", "")
                .Add("file", programs[i].name)
                .Add("verdict", verdicts[i].pass ? "pass" : "fail")
                .Add("seconds", verdicts[i].seconds)
                .Add("reason", verdicts[i].reason)
                .Add("findings", verdicts[i].findings)
                .Write();
    } else {
        PrintTable(programs, verdicts);
    }
    int status = passed == programs.size() ? kExitOk : kExitFailed;
    if (!options.csvFile.empty() && !WriteCsv(options.csvFile, programs, verdicts)) {
        log.Line(text::Format("Ошибка: не получается записать таблицу в файл «%s».", options.csvFile.c_str()));
        status = kExitFailed;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    log.Line(text::Format("Зачтено %d из %d; проверка заняла %s с (%d одновременно).", int(passed),
                          int(programs.size()), text::Decimal(wall, 2).c_str(), int(jobs)));
    ReportResult(log, status, started);
    return status;
}

}  // namespace korvel::cli
