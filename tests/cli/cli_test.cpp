// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli as a user runs it: a real process, a real pseudo-terminal with a
// loader stand-in on the other side, real HEX files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loader/Aduc842_prog_utils.h"
#include "sim/backend/sim_controls.h"
#include "tests/cli/loader_stand_in.h"
#include "tests/cli/misbehaving_server.h"
#include "tests/cli/ser2net_server.h"
#include "tests/device/pty_pair.h"
#include "tests/support/environment.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hex_line.h"
#include "tests/support/sockets.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using korvel::test_support::HexLine;
using korvel::test_support::ReadFile;
using korvel::test_support::TempDir;
using korvel::testing::LoaderStandIn;
namespace fs = std::filesystem;

// What a run left behind, filled by Wait. The order of the first three fields matters: one test
// that reaps its child itself builds this positionally as status, err, out.
struct Finished {
    // The exit code, 0 to 255, or 1000 plus the signal number when a signal ended the process:
    // SIGKILL (9) gives 1009. It is -1 until a run has been collected.
    int status = -1;
    std::string err;
    std::string out;
    // Wall-clock time counted from started_, so it includes launching the process and, where a
    // runner is used, the runner's own start.
    double seconds = 0;  // from its start to its end
    // Linux reports ru_maxrss in kilobytes, so Wait divides by 1024 and the fraction is dropped.
    long peakRssMb = 0;  // the process's own peak resident memory
};

// Gives each test its own folder and the means to run the program in it. Members are built before
// the constructor's body runs, so dir_ exists when the data folder's path is put into the
// environment, and children inherit that setting through environ.
class CliTest : public ::testing::Test {
protected:
    // The virtual board's default memory is each test's own, never the user's.
    CliTest() { korvel::test_support::SetEnvironment("XDG_DATA_HOME", (dir_.Path() / "data").c_str()); }

    // Starts korvel-cli; `Wait` collects it. `runner` goes before the program
    // (e.g. setpriv and its options); `inChild` runs in the new process just
    // before the program starts (only async-signal-safe calls).
    pid_t Start(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                const std::vector<std::string>& runner = {}, const std::function<void()>& inChild = {}) {
        // One start time serves the whole fixture. With two children running at once, the later
        // Start overwrites it, and the earlier child's seconds then count from the later start.
        started_ = std::chrono::steady_clock::now();
        // The runner's words come first, so the runner is what gets executed and korvel-cli with
        // its arguments becomes the tail of its command line. With a runner of /bin/sh -c SCRIPT
        // sh, that last "sh" becomes $0 in the script and korvel-cli with its arguments becomes
        // "$@".
        std::vector<std::string> all = runner;
        all.push_back(KORVEL_CLI);
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings held by `all`, so that vector must not change or go
        // away before the process has started. The null pointer pushed last is the end mark that
        // execve and posix_spawn require.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn has no step for running one's own code in the child, hence fork here. The
        // two paths are built before the fork because building them allocates, which the child of
        // a threaded process must not do.
        if (inChild) {
            const std::string out = (dir_.Path() / "out").string(), err = (dir_.Path() / "err").string();
            const pid_t pid = ::fork();
            if (pid == 0) {
                // The index in this array is the descriptor each file ends up on: 0 input, 1
                // output, 2 errors. Truncation removes what an earlier run in the same test wrote.
                const int fds[3] = {::open(input.c_str(), O_RDONLY),
                                    ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                                    ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
                // The streams are opened before inChild runs. A child that then drops to another
                // user keeps writing to out and err, although that user could not create files in
                // this folder.
                for (int i = 0; i < 3; ++i) ::dup2(fds[i], i);
                // Runs after the streams are in place and just before the program replaces this
                // process. If execve fails the child leaves through _exit with 127, so the test
                // program's exit handlers and buffered output are not run a second time.
                inChild();
                ::execve(argv[0], argv.data(), environ);
                ::_exit(127);
            }
            return pid;
        }
        // The ordinary path: the child opens the three files straight onto descriptors 0, 1 and 2.
        // Neither this nor execve above searches PATH, so a runner has to be given by its full
        // path, such as /usr/bin/setpriv.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_.Path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_.Path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in functions returning void. The same holds for Wait and SrecImage.
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Blocks with no time limit until the child ends, then reads the stream files, which are
    // complete by then. It also reaps the child, so a pid can be collected once. A test that must
    // survive a hanging program polls waitpid with WNOHANG first and kills the child when its own
    // limit passes.
    Finished Wait(pid_t pid) {
        Finished run;
        int status = 0;
        rusage usage{};
        // wait4 reports the resource use of this one child; getrusage for children would mix in
        // the earlier ones.
        EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        run.peakRssMb = usage.ru_maxrss / 1024;
        // Offsetting signal deaths by 1000 keeps them apart from exit codes. A program killed
        // outright by Ctrl+C would show 1002, so a test that expects 130 also proves that the
        // program caught SIGINT and chose its own exit code.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        run.err = ReadFile(dir_.Path() / "err");
        run.out = ReadFile(dir_.Path() / "out");
        return run;
    }

    // Runs to the end with /dev/null as standard input, so a monitor started this way meets the
    // end of its input at once.
    Finished Cli(const std::vector<std::string>& args) { return Wait(Start(args)); }

    // Whether the user nobody (65534) reaches korvel-cli and can read
    // `files`: a checkout in a home folder of mode 700 is out of its reach,
    // and a case run as nobody there could only fail.
    static bool NobodyReaches(const std::vector<std::string>& files = {}) {
        // Collected before the fork so that the child has nothing to allocate. The pointers lead
        // into `files`, which outlives the child's use of them.
        std::vector<const char*> paths;
        for (const auto& file : files) paths.push_back(file.c_str());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setgroups(0, nullptr);
            // Order matters: supplementary groups first, then the group, then the user, since a
            // process that has given up the superuser's id may no longer change its groups. A test
            // run by an ordinary user cannot make these changes, so the child exits with 2 and the
            // answer is no.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            // access checks with the real user id, which setuid has changed along with the
            // effective one because the caller was the superuser. The answer is therefore
            // nobody's.
            if (::access(KORVEL_CLI, X_OK) != 0) ::_exit(1);
            for (const char* path : paths)
                if (::access(path, R_OK) != 0) ::_exit(1);
            ::_exit(0);
        }
        // Anything other than a normal exit with 0 counts as out of reach, including a failed fork
        // and a child ended by a signal.
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Reads as the end of a skip message; one test puts the name of the case it left out in front
    // of it.
    static constexpr const char* kNobodyOutOfReach =
        "runs korvel-cli as nobody, who cannot reach the built program or its files (a checkout in a home folder "
        "of mode 700?)";

    // Binary mode keeps bytes such as a lone 0xF0 as given. The stream is a temporary, closed at
    // the end of its statement, so the file is complete before its path is returned. Writing the
    // same name again replaces the file.
    std::string WriteFile(const std::string& name, const std::string& content) {
        const auto path = dir_.Path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // What srecord makes of the file: the flash erased to 0xFF, the file laid over it.
    std::vector<uint8_t> SrecImage(const std::string& hex) {
        // An independent decoder to compare the program with. Each call overwrites the same
        // scratch file, and the bytes are copied out before returning.
        const auto bin = dir_.Path() / "reference.bin";
        // The fill covers 0x0000 up to but not including 0xF800, so a file with data inside that
        // range gives 63488 bytes. Gaps between records read 0xFF, as erased flash does. The paths
        // stand in single quotes for the shell, so they must not contain one themselves.
        const std::string command =
            "srec_cat '" + hex + "' -intel -fill 0xFF 0x0000 0xF800 -o '" + bin.string() + "' -binary 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string bytes = ReadFile(bin);
        return {bytes.begin(), bytes.end()};
    }

    // Drops the newlines at the end and returns what follows the last one left: "a\nb\n\n" gives
    // "b". Text without a newline comes back whole, and empty text gives an empty string.
    static std::string LastLine(const std::string& text) {
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
        // Searched in the trimmed text; in the original, the newline at the very end would be
        // found and the result would be empty.
        const size_t nl = trimmed.rfind('\n');
        return nl == std::string::npos ? trimmed : trimmed.substr(nl + 1);
    }

    // Holds the stream files, the input files written by tests, the data folder and any flash
    // files. Since a later run overwrites out and err, tests compare the copies kept in Finished.
    TempDir dir_{"korvel-cli-"};
    // Set by Start and read by Wait; a steady clock, so a change of the system time during a run
    // does not distort the result.
    std::chrono::steady_clock::time_point started_;
};

TEST_F(CliTest, ProgramsThroughAPseudoTerminal) {
    // A file the way srecord writes it: an extended address record first and
    // 32-byte records, made from the SDCC-built example.
    const std::string hex = (dir_.Path() / "example32.hex").string();
    // A line length of 75 gives 32 data bytes: a colon, then 37 bytes (length, two of address,
    // type, 32 of data, checksum) written as 74 digits. A failing srec_cat stops the test here,
    // before a board is involved.
    ASSERT_EQ(
        std::system(
            ("srec_cat '" KORVEL_EXAMPLE_HEX "' -intel -o '" + hex + "' -intel -line-length=75 2>/dev/null").c_str()),
        0);
    LoaderStandIn loader;
    ASSERT_FALSE(loader.slavePath().empty());
    loader.Start();
    const Finished run = Cli({"flash", hex, "--port", loader.slavePath()});
    loader.Stop();

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(loader.Erases(), 1);
    EXPECT_EQ(loader.Image(), SrecImage(hex));
    EXPECT_NE(run.err.find("Ответ загрузчика: ADI 842   V216"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Микроконтроллер успешно прошит.\n"), std::string::npos) << run.err;
    // Then the time the run took, in seconds with a decimal comma.
    EXPECT_TRUE(std::regex_search(LastLine(run.err),
                                  std::regex(R"(Прошивка заняла [0-9]+,[0-9] с \(обычный режим, 9600 бит/с\)\.$)")))
        << run.err;
}

// A table of single runs. Status 0 is success, 1 a failure met at the port or the board, and 2 a
// command line or file refused before anything is sent. The cases also tie each status to the
// reason on the last line and to whether the board received a byte.
TEST_F(CliTest, ExitStatuses) {
    const std::string good = KORVEL_EXAMPLE_HEX;
    const std::string badChecksum = WriteFile("bad.hex", ":03000000020030CC\n:00000001FF\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "PORT" stands for the stand-in's path
        LoaderStandIn::Mode mode;
        // Counts from the erase packet: 1 refuses the erase itself, 4 refuses the third record,
        // since the erase and two records came before it. The modes that refuse no packet pass 0.
        int nakPacket;
        int status;
        // An empty string is found in any text, so the cases that leave it empty check the status
        // and the board but not the wording.
        const char* lastLine;  // part of the last line on standard error
        // False for the silent loader too: with no sign-on from it, the program has sent nothing
        // by the time it gives up.
        bool boardTouched;
    };
    const Case cases[] = {
        {"success",
         {"flash", good, "--port", "PORT"},
         LoaderStandIn::Mode::Normal,
         0,
         0,
         " с (обычный режим, 9600 бит/с).",
         true},
        {"silent loader",
         {"flash", good, "--port", "PORT"},
         LoaderStandIn::Mode::Silent,
         0,
         1,
         "Загрузчик не отвечает (status=-2147483648): FTDEV_ERROR_TIMEOUT.",
         false},
        {"NAK on the third record",
         {"flash", good, "--port", "PORT"},
         LoaderStandIn::Mode::NakOnPacket,
         4,
         1,
         "Неверный код ответа загрузчика (0x07) на строке 3",
         true},
        {"quiet failure keeps the reason",
         {"erase", "--port", "PORT", "--quiet"},
         LoaderStandIn::Mode::NakOnPacket,
         1,
         1,
         "Неверный код ответа загрузчика: 0x07.",
         true},
        {"refused file",
         {"flash", badChecksum, "--port", "PORT"},
         LoaderStandIn::Mode::Normal,
         0,
         2,
         "Несоответствие контрольной суммы на строке 1",
         false},
        {"missing file",
         {"flash", "/nonexistent/x.hex", "--port", "PORT"},
         LoaderStandIn::Mode::Normal,
         0,
         2,
         "Не получается открыть файл '/nonexistent/x.hex'.",
         false},
        {"no target", {"flash", good}, LoaderStandIn::Mode::Normal, 0, 2, "", false},
        {"unknown option", {"erase", "--port", "PORT", "--fast"}, LoaderStandIn::Mode::Normal, 0, 2, "", false},
        {"two boards for erase",
         {"erase", "--port", "PORT", "--port", "PORT"},
         LoaderStandIn::Mode::Normal,
         0,
         2,
         "",
         false},
        {"--all with a board",
         {"flash", good, "--all", "--port", "PORT"},
         LoaderStandIn::Mode::Normal,
         0,
         2,
         "",
         false},
        {"missing port",
         {"reset", "--port", "/dev/korvel-none"},
         LoaderStandIn::Mode::Normal,
         0,
         1,
         "не найдено (No such file or directory)",
         false},
        {"not a serial device",
         {"reset", "--port", "/dev/null"},
         LoaderStandIn::Mode::Normal,
         0,
         1,
         "/dev/null — не последовательный порт",
         false},
    };
    for (const auto& c : cases) {
        LoaderStandIn loader;
        loader.SetMode(c.mode, c.nakPacket);
        loader.Start();
        // The table is const, so the placeholder is replaced in a copy. A case may name PORT
        // twice, and both then get the same path.
        std::vector<std::string> args = c.args;
        for (auto& a : args)
            if (a == "PORT") a = loader.slavePath();
        const Finished run = Cli(args);
        loader.Stop();
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE(LastLine(run.err).find(c.lastLine), std::string::npos) << c.name << "\n" << run.err;
        // Compared as two booleans, so a case fails both when an untouched board received
        // something and when a touched one received nothing.
        EXPECT_EQ(loader.BytesReceived() > 0, c.boardTouched) << c.name;
    }
}

// The failing board sits between two good ones, which shows that its failure neither stops its
// neighbours nor shifts their rows. One failure is enough for the whole run to end with 1.
TEST_F(CliTest, ManyBoardsAtOnceOneFailing) {
    LoaderStandIn boards[3];
    boards[1].SetMode(LoaderStandIn::Mode::NakOnPacket, 4);  // the third record
    for (auto& b : boards) b.Start();
    const Finished run = Cli({"flash", KORVEL_EXAMPLE_HEX, "--port", boards[0].slavePath(), "--port",
                              boards[1].slavePath(), "--port", boards[2].slavePath()});
    for (auto& b : boards) b.Stop();

    EXPECT_EQ(run.status, 1) << run.err;
    const auto image = SrecImage(KORVEL_EXAMPLE_HEX);
    EXPECT_EQ(boards[0].Image(), image);
    EXPECT_EQ(boards[2].Image(), image);
    EXPECT_NE(boards[1].Image(), image);
    // The refusal was set for packet 4, yet three writes are counted: packet 1 was the erase,
    // which is no write packet, and nothing was sent after the refused record.
    EXPECT_EQ(boards[1].WritePackets(), 3);
    // The table: a header, then one row per board in the order given.
    std::vector<std::string> rows;
    // Splits standard output at newlines without keeping them. Text after the last newline would
    // not become a row, so a table with an unfinished last line comes out one row short.
    for (size_t at = 0, nl; (nl = run.out.find('\n', at)) != std::string::npos; at = nl + 1)
        rows.push_back(run.out.substr(at, nl - at));
    // Fatal, because the rows are indexed below: the header at 0 and board i at i + 1.
    ASSERT_EQ(rows.size(), 4u) << run.out;
    EXPECT_NE(rows[0].find("Результат"), std::string::npos) << run.out;
    for (int i : {0, 2}) {
        // rfind with start position 0 can match at the beginning only, so this is a "starts with"
        // check that does not scan the row.
        EXPECT_EQ(rows[size_t(i) + 1].rfind(boards[i].slavePath(), 0), 0u) << run.out;
        EXPECT_NE(rows[size_t(i) + 1].find("прошита"), std::string::npos) << run.out;
        // The time under its heading, with a decimal comma.
        EXPECT_EQ(std::regex_search(rows[size_t(i) + 1], std::regex(R"(  [ 0-9]{3}[0-9],[0-9] с)")), true) << run.out;
        // UTF-8 continuation bytes have the form 10xxxxxx. Leaving them out counts characters
        // instead of bytes: the five letters of "Время" take ten bytes. Byte offsets would differ
        // between rows with different amounts of Russian text even when the columns line up.
        const auto column = [](const std::string& row, size_t byte) {  // characters before `byte`
            return std::count_if(row.begin(), row.begin() + std::ptrdiff_t(byte),
                                 [](char c) { return (uint8_t(c) & 0xC0) != 0x80; });
        };
        // The time cell is six characters wide, four for the whole part padded with spaces, then
        // the comma and one digit, and " с" follows. In "   3,4 с" the unit starts at character 6,
        // hence the heading's column plus 6.
        EXPECT_EQ(column(rows[size_t(i) + 1], rows[size_t(i) + 1].find(" с")),
                  column(rows[0], rows[0].find("Время")) + 6)
            << run.out;
    }
    // The failed board keeps its place: boards[1] is still row 2, whichever board finished first.
    EXPECT_EQ(rows[2].rfind(boards[1].slavePath(), 0), 0u) << run.out;
    EXPECT_NE(rows[2].find("ошибка"), std::string::npos) << run.out;
    EXPECT_NE(rows[2].find("Неверный код ответа загрузчика (0x07) на строке 3"), std::string::npos) << run.out;
    // Every log line says which board it speaks of.
    EXPECT_NE(run.err.find("[" + boards[1].slavePath() + "] ["), std::string::npos) << run.err;
}

TEST_F(CliTest, CtrlCStopsEveryBoardAfterItsRecordInFlight) {
    // Both answer at a line's pace, so a record takes longer than the signal
    // needs to reach whichever thread the system hands it to.
    LoaderStandIn fast, slow;
    // Half the speed for the second board keeps the two out of step, so the signal finds them at
    // different records.
    fast.SetLineSpeed(9600);
    slow.SetLineSpeed(4800);
    std::atomic<pid_t> child{-1};
    // The hook gets the number of the write packet just received, the erase not counted, so the
    // signal goes out while record 3 is being handled.
    fast.OnWritePacket([&child](int n) {
        if (n == 3) ::kill(child.load(), SIGINT);
    });
    fast.Start();
    slow.Start();
    const pid_t pid = Start({"flash", KORVEL_EXAMPLE_HEX, "--port", fast.slavePath(), "--port", slow.slavePath()});
    child.store(pid);
    const Finished run = Wait(pid);
    fast.Stop();
    slow.Stop();

    // 128 plus SIGINT's number 2, the value shells use for a program ended by Ctrl+C. Wait gives
    // 130 here because the program exited by itself.
    EXPECT_EQ(run.status, 130) << run.err;
    // Record 3 was in flight; record 4 still goes, as after a cancel click. The
    // signal may land on another board's thread, so one more may slip through.
    EXPECT_GE(fast.WritePackets(), 4);
    EXPECT_LE(fast.WritePackets(), 5);
    EXPECT_LT(slow.WritePackets(), 21);
    // With several boards the outcome stands in the table on standard output; the single-board
    // test below looks for it in the log instead.
    EXPECT_NE(run.out.find("прервана"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("прошита"), std::string::npos) << run.out;
}

// Mixes a good and a failing board so that both kinds of result appear in one stream. Events of
// the two may interleave, and so they are sorted by board before being checked.
TEST_F(CliTest, JsonGivesOneObjectPerEvent) {
    LoaderStandIn good, failing;
    failing.SetMode(LoaderStandIn::Mode::NakOnPacket, 4);
    good.Start();
    failing.Start();
    const Finished run =
        Cli({"flash", KORVEL_EXAMPLE_HEX, "--port", good.slavePath(), "--port", failing.slavePath(), "--json"});
    good.Stop();
    failing.Stop();

    EXPECT_EQ(run.status, 1);
    // With --json everything goes to standard output, so even a run with a failure leaves standard
    // error empty.
    EXPECT_EQ(run.err, "");
    // Looking up a missing board or event yields a count of 0, so an absent event fails the
    // comparison below instead of throwing.
    std::map<std::string, std::map<std::string, int>> events;  // board -> event -> count
    std::map<std::string, QJsonObject> results;
    // Below any percentage, so a first report of 0 passes the strict comparison.
    int lastPercent = -1;
    const QStringList lines = QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        // Text that does not parse gives a null document, which is no object, so one check covers
        // broken JSON and JSON of another shape.
        ASSERT_TRUE(doc.isObject()) << line.toStdString();
        const QJsonObject o = doc.object();
        const std::string board = o["board"].toString().toStdString();
        const std::string event = o["event"].toString().toStdString();
        ++events[board][event];
        if (event == "result") results[board] = o;
        if (event == "progress" && board == good.slavePath()) {
            // Strictly greater: a percentage reported twice fails, not just one that goes back.
            // Only the good board is followed, since the failing one stops on the way.
            EXPECT_GT(o["percent"].toInt(), lastPercent);
            lastPercent = o["percent"].toInt();
        }
    }
    EXPECT_EQ(lastPercent, 100);
    for (const auto* b : {&good, &failing}) {
        EXPECT_GE(events[b->slavePath()]["log"], 4) << run.out;
        EXPECT_EQ(events[b->slavePath()]["result"], 1) << run.out;
    }
    // The count of exactly one result per board was checked just above, so the object kept here is
    // the only one.
    EXPECT_EQ(results[good.slavePath()]["result"].toString(), "ok");
    EXPECT_EQ(results[failing.slavePath()]["result"].toString(), "failed");
    EXPECT_EQ(results[failing.slavePath()]["message"].toString(),
              QString::fromUtf8("Неверный код ответа загрузчика (0x07) на строке 3"));
}

TEST_F(CliTest, FlashesABoardBehindSer2net) {
    LoaderStandIn loader;
    loader.Start();
    const korvel::testing::Ser2netServer server(dir_.Path(), loader.slavePath());
    ASSERT_FALSE(server.url().empty()) << "ser2net did not start";
    // 0xFF in an address and in the data: each crosses the network doubled.
    const std::string hex = WriteFile("ff.hex", HexLine(0x00FF, {0xFF, 0x00, 0xFF, 0x5A}) +
                                                    HexLine(0x0300, {0x12, 0xFF, 0xFF, 0x34, 0xFF}) + ":00000001FF\n");
    // Neither the 19200 asked for here nor the server's own opening speed equals 9600, so finding
    // 9600 at the first write shows that the program set the loader's speed across the network.
    const Finished run = Cli({"flash", hex, "--port", server.url(), "--baud", "19200"});
    loader.Stop();

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(loader.Image(), SrecImage(hex));
    EXPECT_EQ(loader.WritePackets(), 2);
    // ser2net opened the line at 115200 bit/s; the host set the loader's speed.
    EXPECT_EQ(loader.FirstWriteSpeed(), 9600);
}

// Every file the reading phase refuses: exit 2, its line last, not a byte sent.
TEST_F(CliTest, RefusedFilesSendNothing) {
    const std::string data = HexLine(0x0000, {0x02, 0x00, 0x30});
    const std::string eof = ":00000001FF\n";
    // srecord puts data above 64 kB behind an extended segment address record.
    const std::string highSegment = (dir_.Path() / "segment.hex").string();
    ASSERT_EQ(std::system(("srec_cat '" KORVEL_EXAMPLE_HEX "' -intel -offset 0x12000 -o '" + highSegment +
                           "' -intel --address-length=3 2>/dev/null")
                              .c_str()),
              0);
    const std::string bad = "Плохой HEX файл: ";
    const struct {
        const char* name;
        std::string path;
        std::string line;
    } cases[] = {
        {"folder", dir_.Path().string(), "Не получается открыть файл '" + dir_.Path().string() + "'."},
        {"past 0xF800", WriteFile("past.hex", data + HexLine(0xF7F8, std::vector<uint8_t>(16, 0x11)) + eof),
         bad + "данные за пределами памяти программ (выше 0xF7FF) на строке 2. Прошивка невозможна."},
        {"unknown type", WriteFile("type.hex", data + HexLine(0x0000, {}, 0x06) + eof),
         bad + "неизвестный тип записи 06 на строке 2. Прошивка невозможна."},
        {"empty", WriteFile("empty.hex", ""), bad + "в файле нет данных для записи. Прошивка невозможна."},
        {"overlap", WriteFile("overlap.hex", data + HexLine(0x0001, {0x01}) + eof),
         bad + "строки 1 и 2 записывают разные данные по адресу 0x0001. Прошивка невозможна."},
        {"segment base out of range", highSegment,
         bad + "данные за пределами памяти программ (выше 0xF7FF) на строке 2. Прошивка невозможна."},
    };
    for (const auto& c : cases) {
        LoaderStandIn loader;
        loader.Start();
        const Finished run = Cli({"flash", c.path, "--port", loader.slavePath()});
        loader.Stop();
        EXPECT_EQ(run.status, 2) << c.name << "\n" << run.err;
        // Checks the end of the line, leaving room for what the log puts before the message, while
        // the full wording up to the last full stop must match.
        EXPECT_TRUE(LastLine(run.err).ends_with(c.line)) << c.name << "\n" << run.err;
        EXPECT_EQ(loader.BytesReceived(), 0u) << c.name;
    }
}

TEST_F(CliTest, SegmentBaseInsideMemoryIsProgrammedExactly) {
    // Segment 0x0100 puts the first records at 0x1000; segment 0 brings the last one home.
    std::vector<uint8_t> block(32);
    // Different bytes, 0xA0 to 0xBF, so a record placed at a wrong address or shifted by some
    // bytes cannot match by chance.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0xA0 + i);
    // Type 02 sets a base of sixteen times its value. 0x0100 gives 0x1000, so the block goes to
    // 0x1000 to 0x101F and the 5A at offset 0x0FF0 goes to 0x1FF0. The second segment record
    // returns the base to 0, and 02 10 00 lands at address 0.
    const std::string hex = WriteFile("segments.hex", HexLine(0, {0x01, 0x00}, 0x02) + HexLine(0x0000, block) +
                                                          HexLine(0x0FF0, {0x5A}) + HexLine(0, {0x00, 0x00}, 0x02) +
                                                          HexLine(0x0000, {0x02, 0x10, 0x00}) + ":00000001FF\n");
    LoaderStandIn loader;
    loader.Start();
    const Finished run = Cli({"flash", hex, "--port", loader.slavePath()});
    loader.Stop();
    EXPECT_EQ(run.status, 0) << run.err;
    const auto image = loader.Image();
    EXPECT_EQ(image, SrecImage(hex));
    // Repeats two bytes by hand, so the test does not rest on the comparison with srec_cat alone;
    // at() throws if the image is too short.
    EXPECT_EQ(image.at(0x1000), 0xA0);
    EXPECT_EQ(image.at(0x1FF0), 0x5A);
}

// Plays through the ladder of speeds: the requested page speed, one step down from 230400 to
// 115200, and finally ordinary records at 9600. In each case the flash must come out the same;
// what differs is the packets seen on the line and the messages in the log.
TEST_F(CliTest, FastModeThroughAPseudoTerminal) {
    const std::string hex = (dir_.Path() / "example32.hex").string();
    ASSERT_EQ(
        std::system(
            ("srec_cat '" KORVEL_EXAMPLE_HEX "' -intel -o '" + hex + "' -intel -line-length=75 2>/dev/null").c_str()),
        0);
    // Both sentences are searched for in each case, and their absence is checked as strictly as
    // their presence.
    const std::string fallback = "Быстрый режим не поддерживается загрузчиком, продолжаем на 9600 бит/с";
    const std::string stepDown = "Скорость 230400 бит/с не поддерживается загрузчиком, пробуем 115200 бит/с";
    using Seen = LoaderStandIn::Seen;
    const struct {
        const char* name;
        const char* option;
        bool loaderHasFastMode;
        LoaderStandIn::Mode mode;
        uint32_t topSpeed;   // the fastest the loader keeps up with (0: any)
        uint32_t pageSpeed;  // 0: the run falls back to W packets at 9600
        bool steppedDown;    // 230400 went unanswered first
    } cases[] = {
        {"115200", "--fast", true, LoaderStandIn::Mode::Normal, 0, 115200, false},
        {"57600", "--fast=57600", true, LoaderStandIn::Mode::Normal, 0, 57600, false},
        {"230400", "--fast=230400", true, LoaderStandIn::Mode::Normal, 0, 230400, false},
        {"loader silent at 230400", "--fast=230400", true, LoaderStandIn::Mode::Normal, 115200, 115200, true},
        {"loader silent at 230400 and 115200", "--fast=230400", true, LoaderStandIn::Mode::Normal, 57600, 0, true},
        {"loader without B and Q", "--fast", false, LoaderStandIn::Mode::Normal, 0, 0, false},
        {"loader without B and Q, from 230400", "--fast=230400", false, LoaderStandIn::Mode::Normal, 0, 0, false},
        {"loader silent after the first page", "--fast", true, LoaderStandIn::Mode::SpeedStays, 0, 0, false},
    };
    // Taken once before the loop, as all cases program the same file.
    const auto reference = SrecImage(hex);
    for (const auto& c : cases) {
        LoaderStandIn loader;
        // Set up before Start, so the loader's abilities are fixed by the time the program signs
        // on.
        loader.SetFastMode(c.loaderHasFastMode);
        loader.SetMode(c.mode);
        loader.SetTopSpeed(c.topSpeed);
        loader.Start();
        const Finished run = Cli({"flash", hex, "--port", loader.slavePath(), c.option, "--baud", "19200"});
        loader.Stop();
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(loader.Image(), reference) << c.name;
        // An equality of two booleans: the fallback message has to appear when pageSpeed is 0 and
        // has to be missing otherwise.
        EXPECT_EQ(run.err.find(fallback) != std::string::npos, c.pageSpeed == 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err.find(stepDown) != std::string::npos, c.steppedDown) << c.name << "\n" << run.err;

        const auto packets = loader.Packets();
        // Guards the indexing below. Without a step down that is C, B and one more packet; with
        // it, C, B, Q, C, B and one more, so six.
        ASSERT_GE(packets.size(), c.steppedDown ? 6u : 3u) << c.name;
        // Each entry pairs a packet's letter with the speed it arrived at. The erase and the
        // switch request go out at 9600 whatever speed is asked for, as the loader starts there.
        EXPECT_EQ(packets[0], (Seen{'C', 9600})) << c.name;
        EXPECT_EQ(packets[1], (Seen{'B', 9600})) << c.name;
        // Points past the packets already checked. After a step down it moves on to index 5, so in
        // both branches it stands right after the last B expected so far.
        auto rest = packets.begin() + 2;
        if (c.steppedDown) {
            // One page went out at 230400 and was never acknowledged; the
            // loader was signed on, erased and switched again.
            EXPECT_EQ(packets[2], (Seen{'Q', 230400})) << c.name;
            EXPECT_EQ(packets[3], (Seen{'C', 9600})) << c.name;
            EXPECT_EQ(packets[4], (Seen{'B', 9600})) << c.name;
            rest = packets.begin() + 5;
        }
        if (c.pageSpeed != 0) {
            // Each attempt starts with an erase, so the step down adds a second one.
            EXPECT_EQ(loader.Erases(), c.steppedDown ? 2 : 1) << c.name;
            // A single packet of another kind or speed fails, so this also shows that the program
            // did not change back on the way.
            for (auto p = rest; p != packets.end(); ++p) EXPECT_EQ(*p, (Seen{'Q', c.pageSpeed})) << c.name;
        } else {
            // Signed on and erased again, then the records at the loader's own speed.
            EXPECT_EQ(loader.Erases(), c.steppedDown ? 3 : 2) << c.name;
            // Pages that went unanswered may stand between the last B and the new start. For a
            // loader silent at both speeds the list runs C, B, Q at 230400, C, B, then Q at
            // 115200, C and the W records; the search from the sixth entry finds that last C.
            const auto again = std::find(rest, packets.end(), Seen{'C', 9600});
            ASSERT_NE(again, packets.end()) << c.name;
            for (auto p = again + 1; p != packets.end(); ++p) EXPECT_EQ(*p, (Seen{'W', 9600})) << c.name;
        }
    }
}

// Boards programmed side by side each get the run's options: fast mode here.
TEST_F(CliTest, ManyBoardsEachTakeFastMode) {
    LoaderStandIn boards[2];
    std::vector<std::string> args = {"flash", KORVEL_EXAMPLE_HEX, "--fast=57600"};
    for (auto& b : boards) {
        b.SetFastMode(true);
        b.Start();
        // Adds one --port pair per board while looping, so the order of the arguments follows the
        // array.
        args.insert(args.end(), {"--port", b.slavePath()});
    }
    const Finished run = Cli(args);
    for (auto& b : boards) b.Stop();
    EXPECT_EQ(run.status, 0) << run.err;
    for (auto& b : boards) {
        EXPECT_EQ(b.Image(), SrecImage(KORVEL_EXAMPLE_HEX)) << b.slavePath();
        const auto packets = b.Packets();
        // Needed before packets[1] is read, and at least C, B and one page are expected.
        ASSERT_GE(packets.size(), 3u) << b.slavePath();
        EXPECT_EQ(packets[1], (LoaderStandIn::Seen{'B', 9600})) << b.slavePath();
        // The last packet must still be a page at the new speed; a board that fell back would end
        // with a W at 9600.
        EXPECT_EQ(packets.back(), (LoaderStandIn::Seen{'Q', 57600})) << b.slavePath();
    }
}

// The virtual board keeps both memories in its flash file.
TEST_F(CliTest, DataFlashAndEraseAllOnTheVirtualBoard) {
    // One file holds the program flash, 0xF800 bytes, followed by the data flash, 0x1000 bytes:
    // 67584 in all. The checks below split it at that point.
    const auto flashFile = dir_.Path() / "board.flash";
    const std::string flash = flashFile.string();
    // Fills both memories with zeros, so an area that was erased stands out as 0xFF and one left
    // alone stays 0x00. Called before each command so that no command sees the last one's work.
    const auto programmed = [&] { korvel::test_support::WriteFile(flashFile, std::string(0xF800 + 0x1000, '\0')); };
    const auto image = [&] { return ReadFile(flashFile); };

    programmed();
    // Without --all the last 0x1000 bytes have to survive; the same command with --all below
    // clears them as well.
    Finished run = Cli({"erase", "--simulator", "--simulator-flash", flash});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(image(), std::string(0xF800, '\xFF') + std::string(0x1000, '\0'));
    programmed();
    run = Cli({"erase", "--all", "--simulator", "--simulator-flash", flash});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(image(), std::string(0xF800 + 0x1000, '\xFF'));

    // Settings at the top of data memory, made by srecord.
    std::string settings(21, '\0');
    // A different value in each of the 21 bytes, so a shift by one place would show.
    for (size_t i = 0; i < settings.size(); ++i) settings[i] = char(0x30 + i);
    const auto bin = dir_.Path() / "settings.bin";
    const std::string hex = (dir_.Path() / "settings.hex").string();
    korvel::test_support::WriteFile(bin, settings);
    // 0xFE9 plus 21 is 0xFFE, so two bytes stay free at the top of the 4 kB and must read 0xFF
    // afterwards. They are the 0x1000 - 0xFE9 - 21 = 2 of the comparison below.
    ASSERT_EQ(std::system(("srec_cat '" + bin.string() + "' -binary -offset 0xFE9 -o '" + hex + "' -intel").c_str()),
              0);
    programmed();
    run = Cli({"flash", "--data", hex, "--simulator", "--simulator-flash", flash});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Микроконтроллер успешно прошит."), std::string::npos) << run.err;
    EXPECT_NE(LastLine(run.err).find(" с (обычный режим, 9600 бит/с)."), std::string::npos) << run.err;
    const std::string after = image();
    ASSERT_EQ(after.size(), 0xF800u + 0x1000u);
    // The program flash was all zeros before this run and is 0xFF after it: writing data flash
    // goes with an erase of both memories.
    EXPECT_EQ(after.substr(0, 0xF800), std::string(0xF800, '\xFF'));
    EXPECT_EQ(after.substr(0xF800), std::string(0xFE9, '\xFF') + settings + std::string(0x1000 - 0xFE9 - 21, '\xFF'));

    // Past the 4 kB of data memory: refused, nothing sent.
    const std::string tooHigh = WriteFile("high.hex", HexLine(0x0FFE, {1, 2, 3}) + ":00000001FF\n");
    run = Cli({"flash", "--data", tooHigh, "--simulator", "--simulator-flash", flash});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(LastLine(run.err).ends_with(
        "Плохой HEX файл: данные за пределами памяти данных (выше 0x0FFF) на строке 1. Прошивка невозможна."))
        << run.err;
}

// The counterpart of the quiet failure in the table of exit statuses: there the reason still
// appears, here nothing is written to standard error.
TEST_F(CliTest, QuietSuccessPrintsNothing) {
    LoaderStandIn loader;
    loader.Start();
    const Finished run = Cli({"flash", KORVEL_EXAMPLE_HEX, "--port", loader.slavePath(), "--quiet"});
    loader.Stop();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// With a single board the count of records is exact, as there is no other board's thread for the
// signal to land on first.
TEST_F(CliTest, CtrlCStopsAfterTheRecordInFlight) {
    LoaderStandIn loader;
    std::atomic<pid_t> child{-1};
    loader.OnWritePacket([&child](int n) {
        if (n == 3) ::kill(child.load(), SIGINT);
    });
    loader.Start();
    const pid_t pid = Start({"flash", KORVEL_EXAMPLE_HEX, "--port", loader.slavePath()});
    // Has to happen before the third record arrives, for the hook above sends its signal to this
    // id.
    child.store(pid);
    const Finished run = Wait(pid);
    loader.Stop();

    EXPECT_EQ(run.status, 130) << run.err;
    // One board has no table, so the outcome is the last line of the log.
    EXPECT_NE(LastLine(run.err).find("Прошивка прервана пользователем!"), std::string::npos) << run.err;
    // Record 3 was in flight when Ctrl+C came; record 4 still goes, as after a cancel click.
    EXPECT_EQ(loader.WritePackets(), 4);
}

// Interrupts at the earliest point where the loader talks but nothing irreversible has been sent;
// the run must then end before the erase.
TEST_F(CliTest, CtrlCWhileTheLoaderSignsOnLeavesTheChipUntouched) {
    LoaderStandIn loader;
    loader.SetLineSpeed(9600);  // the sign-on takes its time on the wire, as on a real line
    std::atomic<pid_t> child{-1};
    // Fires on the sign-on instead of on a write packet. The line speed set above gives the signal
    // time to arrive while the greeting is still on its way.
    loader.OnSignOn([&child] { ::kill(child.load(), SIGINT); });
    loader.Start();
    const pid_t pid = Start({"flash", KORVEL_EXAMPLE_HEX, "--port", loader.slavePath()});
    child.store(pid);
    const Finished run = Wait(pid);
    loader.Stop();

    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(LastLine(run.err).find("Остановлено пользователем до стирания"), std::string::npos) << run.err;
    EXPECT_EQ(loader.Erases(), 0);
    EXPECT_EQ(loader.WritePackets(), 0);
    EXPECT_EQ(loader.Image(), std::vector<uint8_t>(0xF800, 0x00));  // never erased
}

TEST_F(CliTest, ABoardUnpluggedWhileProgrammingIsSaidToBeGone) {
    LoaderStandIn loader;
    // Hangs the line up at the second write, so the loss comes in the middle of programming, after
    // the erase.
    loader.SetMode(LoaderStandIn::Mode::HangUpOnWrite, 2);
    loader.Start();
    const Finished run = Cli({"flash", KORVEL_EXAMPLE_HEX, "--port", loader.slavePath()});
    loader.Stop();

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Устройство отключено: " + loader.slavePath() + "\n"), std::string::npos) << run.err;
    EXPECT_NE(LastLine(run.err).find("Причина: "), std::string::npos) << run.err;
    // A vanished line must not be taken for a loader that merely stays silent, which would send
    // the user looking for the wrong fault.
    EXPECT_EQ(run.err.find("Загрузчик не отвечает"), std::string::npos) << run.err;
}

TEST_F(CliTest, MonitorShowsWhatTheBoardSendsAsTheWindowDoes) {
    // The example firmware on the virtual board greets after a reset, then
    // echoes every byte.
    const std::string flash = (dir_.Path() / "board.bin").string();
    // The later runs name the same flash file, and that is how they find the firmware programmed
    // here.
    const Finished flashed = Cli({"flash", KORVEL_EXAMPLE_HEX, "--simulator", "--simulator-flash", flash});
    ASSERT_EQ(flashed.status, 0) << flashed.err;

    // A byte that is not UTF-8 goes out as one '?', and its line stays a line.
    const std::string input = WriteFile("input.txt", "AT\xF0\nЁж\n");
    // The input ends after two lines, which ends the monitor with status 0. The greeting comes
    // from --reset; the run with --hex below leaves that option out and gets the echo alone.
    const Finished text = Wait(Start({"monitor", "--simulator", "--simulator-flash", flash, "--reset"}, input));
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Привет! Korvel ADuC842 demo\r\nAT?\nЁж\n");

    const std::string hexInput = WriteFile("hex.txt", "41 54 0a\n");
    const Finished binary = Wait(Start({"monitor", "--simulator", "--simulator-flash", flash, "--hex"}, hexInput));
    EXPECT_EQ(binary.status, 0) << binary.err;
    // In hex mode each byte is two digits and a space, so the output ends with a space and has no
    // newline of its own.
    EXPECT_EQ(binary.out, "41 54 0a ");
}

// Without --simulator-flash the virtual board keeps its memory in the
// user's data folder, from one run to the next, as a board keeps its flash.
TEST_F(CliTest, TheVirtualBoardKeepsItsProgramBetweenRunsInTheUsersDataFolder) {
    // Taken from the simulator's header, so a change of its wording does not break these counts.
    const std::string empty = korvel::sim::kSimulatorProgramEmptyLine;
    // Counts occurrences by searching again from one past the last hit, so that a line printed
    // twice is told from one printed once.
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // No --simulator-flash anywhere in this part, so the memory is the default one in the data
    // folder the fixture redirected.
    const Finished blank = Cli({"monitor", "--simulator"});
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(count(blank.err, empty), 1u) << blank.err;

    ASSERT_EQ(Cli({"flash", KORVEL_EXAMPLE_HEX, "--simulator"}).status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / "data" / "korvel" / "virtual-board.flash"));
    const std::string input = WriteFile("input.txt", "AT\n");
    const Finished shown = Wait(Start({"monitor", "--simulator", "--reset"}, input));
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The greeting and the echo prove that the program flashed by the earlier process is the one
    // running now.
    EXPECT_EQ(shown.out, "Привет! Korvel ADuC842 demo\r\nAT\n");
    EXPECT_EQ(count(shown.err, empty), 0u) << shown.err;

    // Another file is another board; erasing empties the user's own.
    const std::string other = (dir_.Path() / "other.flash").string();
    // A file not used before starts as an empty board, while the user's own keeps its program
    // until the erase that follows.
    EXPECT_EQ(count(Cli({"monitor", "--simulator", "--simulator-flash", other}).err, empty), 1u);
    ASSERT_EQ(Cli({"erase", "--simulator"}).status, 0);
    EXPECT_EQ(count(Cli({"monitor", "--simulator"}).err, empty), 1u);
}

TEST_F(CliTest, AVirtualBoardsFlashFileThatCannotBeUsedIsReportedAndLeftAlone) {
    constexpr size_t kImageSize = 0xF800 + 0x1000;
    // A full-sized, otherwise blank image. The 0x02 in its first byte sets it apart from a freshly
    // erased one, so losing the old content would be noticed.
    std::string oldImage(kImageSize, '\xFF');
    oldImage[0] = 0x02;  // someone's earlier program
    const fs::path folder = dir_.Path() / "folder";
    fs::create_directory(folder);
    const fs::path readOnly = dir_.Path() / "read-only";
    fs::create_directory(readOnly);
    korvel::test_support::WriteFile(readOnly / "board.bin", oldImage);
    korvel::test_support::WriteFile(dir_.Path() / "board.bin", oldImage);
    korvel::test_support::WriteFile(dir_.Path() / "short.bin", "junk");
    korvel::test_support::WriteFile(dir_.Path() / "huge.bin", oldImage);
    // 2 to the 34th is 16 GiB, far more than a program should read before it notices the wrong
    // size.
    fs::resize_file(dir_.Path() / "huge.bin", std::uintmax_t{1} << 34);  // sparse: no disk taken
    // Reading and entering remain allowed for everyone, so the child that runs as nobody can look
    // at the file and fails at the saving.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root writes into a read-only folder all the same: that case runs as nobody.
    fs::permissions(dir_.Path(), fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    // Does nothing for an ordinary user, who is already bound by the folder's permissions.
    const std::function<void()> asUser = [] {
        if (::geteuid() == 0) {
            ::setgroups(0, nullptr);
            // 126 is expected by none of the cases, so a failure to change user shows up as a
            // wrong status and not as the refusal being tested.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        }
    };
    // A full disk, as far as this program can tell.
    const std::function<void()> smallFiles = [] {
        // 4096 bytes is well below the 67584 of an image, so saving fails part of the way. SIGXFSZ
        // is set back to its default, which ends a process; status 1 therefore also shows that the
        // program copes with that signal itself.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    };
    struct Case {
        const char* name;
        fs::path file;
        // When empty, Start takes its posix_spawn path; otherwise the function runs in the forked
        // child.
        std::function<void()> inChild;
        int status;
        std::string lastLine;
    };
    // A file that cannot serve as a board's memory gives 2, like other unusable arguments. Running
    // into the size limit gives 1, since that failure comes up while saving.
    const Case cases[] = {
        {"folder", folder, {}, 2, "не обычный файл"},
        {"device", "/dev/zero", {}, 2, "не обычный файл"},
        {"missing folder",
         dir_.Path() / "none" / "board.bin",
         {},
         2,
         "не получается сохранить память в файл '" + (dir_.Path() / "none" / "board.bin").string() +
             "': папка не существует"},
        {"read-only folder", readOnly / "board.bin", asUser, 2,
         "не получается сохранить память в файл '" + (readOnly / "board.bin").string() + "': нет прав доступа"},
        {"full file system", dir_.Path() / "board.bin", smallFiles, 1,
         "не получается сохранить память в файл '" + (dir_.Path() / "board.bin").string() +
             "': превышен допустимый размер файла"},
        {"wrong size", dir_.Path() / "short.bin", {}, 2, "должно быть ровно 67584 байт"},
        {"far too large", dir_.Path() / "huge.bin", {}, 2, "должно быть ровно 67584 байт"},
    };
    // True for an ordinary user, as no change of user is needed then. For the superuser it asks
    // first whether nobody gets as far as the program, the HEX file and the folder.
    const bool nobody = ::geteuid() != 0 || NobodyReaches({KORVEL_EXAMPLE_HEX, readOnly.string()});
    for (const Case& c : cases) {
        if (c.file.parent_path() == readOnly && !nobody) continue;  // the case run as nobody
        // A file's bytes, or for a huge one its size.
        auto contents = [&] {
            if (!fs::is_regular_file(c.file)) return std::string();
            if (fs::file_size(c.file) > kImageSize) return std::to_string(fs::file_size(c.file));
            return korvel::test_support::ReadFile(c.file);
        };
        // Taken before the run and compared afterwards, so a refused file has to keep its bytes
        // and a missing one has to stay missing.
        const std::string before = contents();
        const Finished run =
            Wait(Start({"flash", KORVEL_EXAMPLE_HEX, "--simulator", "--simulator-flash", c.file.string()}, "/dev/null",
                       {}, c.inChild));
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE(LastLine(run.err).find("Виртуальный стенд: "), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_NE(LastLine(run.err).find(c.lastLine), std::string::npos) << c.name << "\n" << run.err;
        // Holds for the folder case alone: the folder must not be replaced by a file, and no other
        // path may turn into a folder.
        EXPECT_EQ(fs::is_directory(c.file), c.file == folder) << c.name;
        EXPECT_EQ(contents(), before) << c.name;
        // The += of a path appends plain text, giving "board.bin.tmp"; /= would make a new
        // component below the file. No such file may remain after a failed save.
        fs::path temporary = c.file;
        temporary += ".tmp";
        EXPECT_FALSE(fs::exists(temporary)) << c.name;
    }
    // Comes after the loop so that the remaining cases have been checked before the test is marked
    // as skipped.
    if (!nobody) GTEST_SKIP() << "the read-only folder's case " << kNobodyOutOfReach;
}

TEST_F(CliTest, VirtualBoardTakesInputsAndReportsItsPorts) {
    const std::string flash = (dir_.Path() / "board.bin").string();
    const std::string chip = KORVEL_CHIP_FIXTURES;
    ASSERT_EQ(Cli({"flash", chip + "/adc.hex", "--simulator", "--simulator-flash", flash}).status, 0);
    // The values for two converter inputs go in through the command line. The program prints what
    // it read on standard output, while the state of the board's pins and converters goes to
    // standard error.
    const Finished adc = Cli({"monitor", "--simulator", "--simulator-flash", flash, "--reset", "--simulator-adc",
                              "3=1.0", "--simulator-adc", "5=3", "--simulator-ports"});
    EXPECT_EQ(adc.status, 0) << adc.err;
    EXPECT_NE(adc.out.find("C3=3666"), std::string::npos) << adc.out;
    EXPECT_NE(adc.err.find("DAC0 = 0,625 В"), std::string::npos) << adc.err;

    ASSERT_EQ(Cli({"flash", chip + "/ports.hex", "--simulator", "--simulator-flash", flash}).status, 0);
    // Pulls one input pin low from outside; the port values reported at the end depend on what the
    // firmware made of it. No --reset here, unlike the converter run above.
    const Finished ports =
        Cli({"monitor", "--simulator", "--simulator-flash", flash, "--simulator-pin", "P3.2=0", "--simulator-ports"});
    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_NE(ports.err.find("P2 = FB ("), std::string::npos) << ports.err;
    EXPECT_NE(ports.err.find("P0 = FE ("), std::string::npos) << ports.err;

    // A converter input 8, a port P4 and a simulator option beside a real port are all usage
    // errors. For /dev/null the status is 2 and not the 1 that opening it gives elsewhere, so the
    // options are checked before the port is opened.
    EXPECT_EQ(Cli({"monitor", "--simulator", "--simulator-adc", "8=1"}).status, 2);
    EXPECT_EQ(Cli({"monitor", "--simulator", "--simulator-pin", "P4.0=0"}).status, 2);
    EXPECT_EQ(Cli({"monitor", "--port", "/dev/null", "--simulator-ports"}).status, 2);
}

// The board has run its firmware for a while before the monitor looks: what
// the firmware used at once is still said, each note once.
TEST_F(CliTest, MonitorSaysWhatTheFirmwareUsedBeforeItWatched) {
    const std::string flash = (dir_.Path() / "board.bin").string();
    const std::string chip = KORVEL_CHIP_FIXTURES;
    ASSERT_EQ(Cli({"flash", chip + "/startup_notes.hex", "--simulator", "--simulator-flash", flash}).status, 0);
    // Deliberately without --reset, which would start the firmware afresh under the monitor's
    // eyes.
    const Finished run = Cli({"monitor", "--simulator", "--simulator-flash", flash});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* what : {"калибровка АЦП", "внешний источник опорного напряжения АЦП (EXT_REF)",
                             "отложенное обновление ЦАП (SYNC = 0 в DACCON)"}) {
        const std::string note = std::string("Виртуальный стенд: ") + what + " не моделируется";
        // The second search starts one past this hit and must find nothing. If the note is missing
        // altogether, npos + 1 wraps to 0, the second search finds nothing either, and the first
        // check is the one that fails.
        const auto at = run.err.find(note);
        EXPECT_NE(at, std::string::npos) << note << "\n" << run.err;
        EXPECT_EQ(run.err.find(note, at + 1), std::string::npos) << "said twice: " << note << "\n" << run.err;
    }
}

TEST_F(CliTest, MonitorEndsEachLineAsAskedStampsTheLinesAndLogsThem) {
    const std::string flash = (dir_.Path() / "board.bin").string();
    ASSERT_EQ(Cli({"flash", KORVEL_EXAMPLE_HEX, "--simulator", "--simulator-flash", flash}).status, 0);
    const std::string input = WriteFile("input.txt", "AT\nOK\n");
    const std::string logFile = (dir_.Path() / "live.txt").string();
    const Finished crlf = Wait(
        Start({"monitor", "--simulator", "--simulator-flash", flash, "--eol", "crlf", "--timestamps", "--log", logFile},
              input));
    EXPECT_EQ(crlf.status, 0) << crlf.err;
    // The firmware's echo.
    const std::string stamp = R"(\[\d\d:\d\d:\d\d\.\d\d\d\] )";
    // regex_match covers the whole output, so an extra line or a missing stamp fails. The \r
    // before each \n is the firmware's echo of the line ending asked for with --eol crlf.
    EXPECT_TRUE(std::regex_match(crlf.out, std::regex(stamp + "AT\r\n" + stamp + "OK\r\n"))) << crlf.out;
    std::string logged = crlf.out;
    // The log holds one more \r before each \n than standard output does. For "AT\r\n" the newline
    // is at index 3; after the insertion the text is "AT\r\r\n" and the search goes on at 5.
    // Stepping by 2 passes the newline just moved, which would otherwise be found again without
    // end.
    for (size_t at = 0; (at = logged.find('\n', at)) != std::string::npos; at += 2) logged.insert(at, "\r");
    EXPECT_EQ(ReadFile(logFile), logged);

    // An unknown line ending and a log in a folder that does not exist are both refused with 2.
    EXPECT_EQ(Cli({"monitor", "--simulator", "--eol", "lfcr"}).status, 2);
    EXPECT_EQ(Cli({"monitor", "--simulator", "--log", (dir_.Path() / "none" / "live.txt").string()}).status, 2);
}

TEST_F(CliTest, MonitorSendsAFileAsItIs) {
    std::string all;
    // All 256 byte values, among them 0x00, the newline and 0xFF, so any conversion of text or
    // line endings on the way would change the echo.
    for (int value = 0; value < 256; ++value) all += char(value);
    const std::string file = WriteFile("all.bin", all);
    const std::string flash = (dir_.Path() / "board.bin").string();
    ASSERT_EQ(Cli({"flash", KORVEL_EXAMPLE_HEX, "--simulator", "--simulator-flash", flash}).status, 0);
    const Finished run =
        Wait(Start({"monitor", "--simulator", "--simulator-flash", flash, "--hex", "--send-file", file}));
    EXPECT_EQ(run.status, 0) << run.err;
    std::string echo;
    const char* digits = "0123456789abcdef";
    // Builds the expected hex text by hand, high digit first: 0x1F becomes "1f ".
    for (int value = 0; value < 256; ++value) echo += {digits[value / 16], digits[value % 16], ' '};
    EXPECT_EQ(run.out, echo);
    // The confirmation goes to standard error, which keeps the board's bytes on standard output
    // unmixed.
    EXPECT_NE(run.err.find("Файл отправлен: " + file), std::string::npos) << run.err;
    EXPECT_EQ(Cli({"monitor", "--simulator", "--send-file", (dir_.Path() / "missing").string()}).status, 2);
}

// Looks for each word separately, so the layout of the help may change while a command or option
// left out of it is reported by name.
TEST_F(CliTest, HelpAndUsage) {
    const Finished help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"list",   "flash",        "erase",           "reset",           "monitor",
                             "debug",  "--device",     "--port",          "--simulator",     "--simulator-flash",
                             "--baud", "--hex",        "--cp866",         "--quiet",         "--fast",
                             "--data", "--all",        "--simulator-adc", "--simulator-pin", "--simulator-ports",
                             "--eol",  "--timestamps", "--log",           "--send-file",     "--reconnect",
                             "--json", "rfc2217://"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // No command at all and an unknown one are both usage errors; asking for help is not.
    EXPECT_EQ(Cli({}).status, 2);
    EXPECT_EQ(Cli({"dance"}).status, 2);
}

}  // namespace

namespace {

TEST_F(CliTest, MonitorEndsWithTheUnplugLineWhenTheLineHangsUp) {
    korvel::device::testing::PtyPair pty;
    // Standard input stays open (a FIFO the test holds), so only the hang-up can end the run.
    const std::string fifo = (dir_.Path() / "stdin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, which on Linux does not block on a FIFO. It also provides
    // the writer without which the child's open of its standard input would wait.
    const int keepOpen = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(keepOpen, 0);
    const pid_t pid = Start({"monitor", "--port", pty.SlavePath()}, fifo);
    // Once the board's bytes come out, the monitor is reading the line.
    pty.WriteFromFarEnd("up\n");
    // The child writes straight into its out file, so polling that file shows its progress. When
    // the limit passes, the loop simply ends and the checks below report what is missing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(dir_.Path() / "out").find("up") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pty.HangUp();
    const Finished run = Wait(pid);
    ::close(keepOpen);
    // The end of input would give 0, so 1 also tells which of the two ended the run.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(LastLine(run.err).find("Устройство отключено: " + pty.SlavePath()), std::string::npos) << run.err;
}

TEST_F(CliTest, MonitorWithReconnectRefusesAStrangersPseudoTerminal) {
    // The board's path is a symbolic link, re-pointed to another program's
    // pseudo-terminal once the first one has hung up. A pseudo-terminal that
    // hung up never comes back; what takes its path or number is a stranger's.
    auto first = std::make_unique<korvel::device::testing::PtyPair>();
    const std::string link = (dir_.Path() / "board").string();
    // The monitor gets the link's path and not the device's, as a user would with a stable name
    // for a board.
    ASSERT_EQ(::symlink(first->SlavePath().c_str(), link.c_str()), 0);
    korvel::device::testing::PtyPair stranger;
    const std::string fifo = (dir_.Path() / "stdin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int input = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // the monitor must not hold it too
    ASSERT_GE(input, 0);
    const pid_t pid = Start({"monitor", "--port", link, "--reconnect"}, fifo);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    first->WriteFromFarEnd("one\n");
    // The link may be re-pointed only after the monitor has opened the first terminal through it;
    // the arrival of "one" proves that it has.
    while (ReadFile(dir_.Path() / "out").find("one\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A new link under another name is renamed over the old one. The rename replaces it in one
    // step, so the path is at no moment missing, and the monitor cannot mistake a gap for the
    // board being away.
    ASSERT_EQ(::symlink(stranger.SlavePath().c_str(), (link + ".new").c_str()), 0);
    ASSERT_EQ(::rename((link + ".new").c_str(), link.c_str()), 0);
    // Written before the hang-up so that there is input at hand which a wrong reconnect would
    // deliver to the stranger.
    ASSERT_EQ(::write(input, "typed\n", 6), 6);
    first->HangUp();
    const Finished run = Wait(pid);  // standard input is still open: only the refusal ends it
    ::close(input);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Устройство отключено: " + link), std::string::npos) << run.err;
    EXPECT_NE(LastLine(run.err).find("Переподключение к " + link + " невозможно"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Переподключено"), std::string::npos) << run.err;
    // Waits a tenth of a second for a single byte; nothing typed for the board may turn up at the
    // other program's terminal.
    EXPECT_EQ(stranger.ReadAtFarEnd(1, std::chrono::milliseconds(100)), "");
}

TEST_F(CliTest, MonitorWithReconnectEndsWhenInputEndsWhileTheBoardIsAway) {
    korvel::testing::MisbehavingServer server(korvel::testing::MisbehavingServer::Mode::CloseAfterLastLine);
    const std::string fifo = (dir_.Path() / "stdin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Close-on-exec matters here: if the child held this descriptor too, there would still be a
    // writer after the close below and its input would not end.
    const int input = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(input, 0);
    const pid_t pid = Start({"monitor", "--port", server.url(), "--reconnect"}, fifo);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The input must end while the monitor is waiting to reconnect, so the test first waits for
    // the line that announces the loss.
    while (ReadFile(dir_.Path() / "err").find("Устройство отключено") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(input);  // the server is gone for good; standard input ends
    int status = 0;
    pid_t ended = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A bounded wait, since a monitor that misses the end of its input would run on. waitpid
    // returns 0 while the child is still running.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) ::kill(pid, SIGKILL);
    // If the loop reaped the child, Wait can no longer collect it, so the result is put together
    // from the status at hand. If it did not, the child was just killed and Wait reaps it; the
    // assertion below then reports the timeout with the log.
    const Finished run = ended == 0 ? Wait(pid) : Finished{WEXITSTATUS(status), ReadFile(dir_.Path() / "err"), {}};
    ASSERT_NE(ended, 0) << "still running 20 s after its input ended:\n" << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
}

}  // namespace

namespace {

// The two lines of a refused connect: the status, then why.
void ExpectRefusal(const Finished& run, const std::vector<std::string>& causeWords) {
    // Shared by the tests where a port cannot be opened. It returns void, so the fatal check on
    // the second line can leave it early; the caller goes on.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Ошибка подключения: FT_DEVICE_NOT_OPENED\n"), std::string::npos) << run.err;
    // The words are searched for from this position on, so a match in an earlier part of the log
    // does not count as the cause.
    const size_t cause = run.err.find("Причина: ");
    ASSERT_NE(cause, std::string::npos) << run.err;
    for (const auto& word : causeWords)
        EXPECT_NE(run.err.find(word, cause), std::string::npos) << word << "\n" << run.err;
}

// While one program is connected to the virtual board, another is refused
// as from a port that a program holds, and neither loses anything.
TEST_F(CliTest, AVirtualBoardInUseIsRefusedAsBusyNamingTheProgram) {
    // Uses the default memory in the data folder, which makes both programs below share one board
    // without naming a file.
    ASSERT_EQ(Cli({"flash", KORVEL_EXAMPLE_HEX, "--simulator"}).status, 0);
    const std::string fifo = (dir_.Path() / "stdin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int input = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(input, 0);
    // The holder writes files of its own: the refused run below takes out and err.
    const fs::path heldOut = dir_.Path() / "held-out", heldErr = dir_.Path() / "held-err";
    // The shell opens the other two files and then replaces itself with korvel-cli. exec keeps the
    // process id, so `holder` is the monitor's own id, and that is the one the refusal must name.
    const pid_t holder =
        Start({"monitor", "--simulator", "--reset"}, fifo,
              {"/bin/sh", "-c", "exec \"$@\" >'" + heldOut.string() + "' 2>'" + heldErr.string() + "'", "sh"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // "demo" is part of the firmware's greeting; once it shows, the holder is connected and the
    // board is running.
    while (ReadFile(heldOut).find("demo") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const fs::path memory = dir_.Path() / "data" / "korvel" / "virtual-board.flash";
    const std::string before = ReadFile(memory);
    ExpectRefusal(Cli({"erase", "--simulator"}),
                  {"занят другой программой", "korvel-cli (PID " + std::to_string(holder) + ")"});
    // A refused erase must leave the flash file as it was, although the command would normally
    // clear it.
    EXPECT_EQ(ReadFile(memory), before);

    // The holder still gets its input and the echo after the other program was turned away.
    // Closing the FIFO then ends it normally, which frees the board for the next run.
    ASSERT_EQ(::write(input, "AT\n", 3), 3);
    ::close(input);
    EXPECT_EQ(Wait(holder).status, 0) << ReadFile(heldErr);
    EXPECT_NE(ReadFile(heldOut).find("demo\r\nAT\n"), std::string::npos) << ReadFile(heldOut);
    // Let go: the next program connects and finds the program.
    const Finished after = Cli({"monitor", "--simulator"});
    EXPECT_EQ(after.status, 0) << after.err;
    // The line about an empty program is absent, so the program outlived both the refused erase
    // and the holder's end.
    EXPECT_EQ(after.err.find(korvel::sim::kSimulatorProgramEmptyLine), std::string::npos) << after.err;
}

TEST_F(CliTest, PortHeldByAnotherProgramIsRefusedAsBusyNamingIt) {
    // This test process is the other program: TIOCEXCL as serial tools set
    // it, or only the advisory lock.
    for (const bool exclusiveMode : {true, false}) {
        // Adds the kind of lock to each failure message, since both rounds pass through the same
        // checks.
        SCOPED_TRACE(exclusiveMode ? "TIOCEXCL" : "flock");
        korvel::device::testing::PtyPair pty;
        // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal,
        // whose hang-up would otherwise reach the test program.
        const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(holder, 0);
        if (exclusiveMode)
            ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
        else
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        const Finished run = Cli({"reset", "--port", pty.SlavePath()});
        ::close(holder);
        // The expected name is that of this test's own executable, so renaming that target means
        // changing the text here.
        ExpectRefusal(run, {"занят", "cli_tests (PID " + std::to_string(::getpid()) + ")"});
    }
}

TEST_F(CliTest, PortWithoutPermissionNamesTheGroupAndTheCommand) {
    korvel::device::testing::PtyPair pty;
    std::vector<std::string> runner;
    if (::geteuid() == 0) {
        // The superuser passes every permission check: run as nobody.
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
        if (!NobodyReaches()) GTEST_SKIP() << kNobodyOutOfReach;
        // Used as the runner of Start: setpriv changes user and group, drops the other groups and
        // then starts korvel-cli in its own place.
        runner = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    } else {
        // Mode 0 shuts out even the owner, which is what an ordinary user running the tests is for
        // this terminal.
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
    }
    struct stat node {};
    ASSERT_EQ(::stat(pty.SlavePath().c_str(), &node), 0);
    const group* owner = ::getgrgid(node.st_gid);
    // The advice names the group that owns the device. Where that is group 0 or has no name,
    // dialout is expected instead, as joining the superuser's group is no sensible advice.
    const std::string group = node.st_gid == 0 || !owner ? "dialout" : owner->gr_name;
    const Finished run = Wait(Start({"reset", "--port", pty.SlavePath()}, "/dev/null", runner));
    ExpectRefusal(run, {"нет доступа", "Permission denied", "sudo usermod -aG " + group + " $USER", "заново"});
}

}  // namespace

namespace {

// The bytes of the trace's lines of one direction ("TX" or "RX"), one entry a line.
std::vector<std::vector<uint8_t>> TracedBytes(const std::string& trace, const std::string& direction) {
    // Parses by landmarks, not columns. In "  TX 3 bytes  07 0E 01 |" it finds the direction, then
    // " byte", then the double space after it, and reads pairs up to " |", giving 07, 0E, 01.
    // Searching for " byte" fits both "1 byte" and "3 bytes".
    std::vector<std::vector<uint8_t>> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("  " + direction + " ");
        // Skips the other direction and the lines about opening, speed and purging, which carry no
        // bytes.
        if (at == std::string::npos) continue;
        const size_t hex = line.find("  ", line.find(" byte", at)) + 2;
        // A stream splits the digits at spaces, so the number of pairs need not be known
        // beforehand.
        std::istringstream digits(line.substr(hex, line.find(" |", hex) - hex));
        std::vector<uint8_t> bytes;
        for (std::string pair; digits >> pair;) bytes.push_back(uint8_t(std::stoul(pair, nullptr, 16)));
        lines.push_back(bytes);
    }
    return lines;
}

TEST_F(CliTest, TraceOfAProgrammingRunHoldsEveryPacketInOrder) {
    // What should go out: the erase packet, then one write packet per data record.
    std::vector<std::vector<uint8_t>> expected;
    // One buffer serves all packets. The builders return the length they wrote, and emplace_back
    // copies exactly that many bytes before the next packet overwrites them.
    uint8_t packet[256];
    expected.emplace_back(packet, packet + BuildErasePacket(packet));
    std::ifstream hex(KORVEL_EXAMPLE_HEX);
    for (std::string line; std::getline(hex, line);) {
        hexfile_str record{};
        // getline removes the newline and the parser is given a complete line, so it is put back.
        ASSERT_EQ(ParseHexLine((line + "\n").c_str(), record), 0) << line;
        // Type 0 is a data record. Others, such as the end record, are parsed but lead to no
        // packet.
        if (record.type == 0) expected.emplace_back(packet, packet + BuildWritePacket(packet, record));
    }
    // Ensures there are at least two records after the erase; with fewer, the comparison would say
    // little about their order.
    ASSERT_GT(expected.size(), 2u);

    LoaderStandIn loader;
    loader.Start();
    const std::string trace = (dir_.Path() / "wire.txt").string();
    const Finished run = Cli({"flash", KORVEL_EXAMPLE_HEX, "--port", loader.slavePath(), "--trace", trace});
    loader.Stop();
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string text = ReadFile(trace);
    // Compares packet by packet, so each packet must also have been traced as one line of its own.
    EXPECT_EQ(TracedBytes(text, "TX"), expected) << text;
    // Received bytes are joined first, because a reply may arrive in several reads and so be
    // spread over several trace lines.
    std::string received;
    for (const auto& bytes : TracedBytes(text, "RX")) received.append(bytes.begin(), bytes.end());
    EXPECT_EQ(received.rfind("ADI 842   V216", 0), 0u) << text;
    // Line changes carry their time stamps in milliseconds.
    EXPECT_NE(text.find(" ms  " + loader.slavePath() + "  speed 9600"), std::string::npos) << text;
    EXPECT_NE(text.find("purge RX"), std::string::npos) << text;
}

}  // namespace

namespace {

TEST_F(CliTest, TraceFromTheEnvironmentRecordsLineChanges) {
    korvel::device::testing::PtyPair pty;
    const std::string trace = (dir_.Path() / "env-trace.txt").string();
    ::setenv("KORVEL_TRACE", trace.c_str(), 1);
    // The child inherits the variable through environ. It is removed right after the run, so later
    // tests in this process write no trace.
    const Finished run = Cli({"reset", "--port", pty.SlavePath()});
    ::unsetenv("KORVEL_TRACE");
    EXPECT_EQ(run.status, 1) << run.err;  // a pseudo-terminal has no DTR
    const std::string text = ReadFile(trace);
    EXPECT_NE(text.find(pty.SlavePath() + "  open"), std::string::npos) << text;
    // Status 17 is the one a failed reset prints as FT_NOT_SUPPORTED. The trace keeps the answer
    // to the request as well as the request.
    EXPECT_NE(text.find("DTR 1  -> status 17"), std::string::npos) << text;
}

TEST_F(CliTest, DoctorTellsAUserOutsideTheSerialGroupWhatToDo) {
    // Without all three the situation cannot be produced: changing user needs the superuser,
    // setpriv does it, and the group must exist for a user to be outside it.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || !::getgrnam("dialout"))
        GTEST_SKIP() << "needs the superuser, setpriv and a dialout group to run as a user outside it";
    if (!NobodyReaches()) GTEST_SKIP() << kNobodyOutOfReach;
    // nobody with its groups cleared is a member of no serial group, whatever the machine's own
    // settings are.
    const Finished run =
        Wait(Start({"doctor"}, "/dev/null", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("не состоит в группе "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sudo usermod -aG "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Правило udev"), std::string::npos) << run.out;
}

}  // namespace

namespace {

using korvel::testing::MisbehavingServer;

// Each way a network server can misbehave, tried as a user's command: it
// ends in time, with bounded memory, on the line that says what happened.
struct ServerFaultCase {
    const char* name;
    MisbehavingServer::Mode mode;
    std::vector<std::string> args;  // "URL" stands for the server's address
    int status;
    std::string lastLine;  // found in the last line of standard error
    double seconds;        // the run ends within this
    // The default lets most cases leave it out; an empty value means that standard output is not
    // compared.
    std::string out = {};  // standard output, when it matters
};

TEST_F(CliTest, AMisbehavingNetworkServerNeitherHangsNorFloods) {
    using Mode = MisbehavingServer::Mode;
    // Four kinds of noise that contain no answer must end like a silent loader, on the same line,
    // and not in an error of their own.
    const std::string noAnswer = "Загрузчик не отвечает (status=-2147483648): FTDEV_ERROR_TIMEOUT.";
    const std::vector<ServerFaultCase> cases = {
        {"flood", Mode::Flood, {"flash", KORVEL_EXAMPLE_HEX}, 1, "Неверный код ответа загрузчика: 0x55.", 20},
        {"telnet NOP flood", Mode::NopFlood, {"flash", KORVEL_EXAMPLE_HEX}, 1, noAnswer, 20},
        {"endless subnegotiation", Mode::EndlessSubnegotiation, {"flash", KORVEL_EXAMPLE_HEX}, 1, noAnswer, 20},
        {"option storm", Mode::OptionStorm, {"flash", KORVEL_EXAMPLE_HEX}, 1, noAnswer, 20},
        // Each unanswered setting cost 2 s before: a reset took 10 s.
        {"silent settings", Mode::SilentSettings, {"reset"}, 1, "Ошибка сброса (status=17): FT_NOT_SUPPORTED.", 8},
        {"wrong speed", Mode::WrongSpeed, {"reset", "--baud", "57600"}, 1, "115200 бит/с вместо 57600 бит/с", 20},
        // What came just before the close is shown, then the loss.
        {"close after a last line",
         Mode::CloseAfterLastLine,
         {"monitor"},
         1,
         "Устройство отключено: rfc2217://",
         20,
         "last line\n"},
        // A file sent to a server that reads in bursts with long pauses:
        // every byte once, in order (0xFF doubled on the wire).
        {"slow reader",
         Mode::SlowReader,
         {"monitor", "--baud", "3000000", "--send-file", "FILE"},
         0,
         "Файл отправлен: ",
         60},
    };
    std::string file;
    // 600000 bytes. Those at indexes divisible by 3 are 0xFF, which doubles on the wire; the
    // others follow i * 7 / 3 cut to a byte, so indexes 1, 2 and 4 give 2, 4 and 9. A lost or
    // repeated stretch therefore shifts the pattern and is noticed.
    for (int i = 0; i < 600 * 1000; ++i) file += char(i % 3 == 0 ? 0xFF : i * 7 / 3);
    const std::string fileName = WriteFile("big.bin", file);
    for (const ServerFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        MisbehavingServer server(c.mode);
        std::vector<std::string> args = c.args;
        // Only the slow reader's case contains the placeholder; for the rest this changes nothing.
        std::replace(args.begin(), args.end(), std::string("FILE"), fileName);
        // The server's address goes last for each case, so the table need not mention it.
        args.insert(args.end(), {"--port", server.url()});
        const Finished run = Wait(Start(args));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(LastLine(run.err).find(c.lastLine), std::string::npos) << run.err;
        EXPECT_LT(run.seconds, c.seconds) << run.err;
        // A limit in megabytes that a program collecting an endless stream would soon pass.
        EXPECT_LT(run.peakRssMb, 200) << run.err;
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out);
        }
        if (c.mode == Mode::SlowReader) {
            // The server hands over what it received with the doubling undone, so it can be
            // compared with the file directly.
            const std::vector<uint8_t> data = server.DataToTheEnd();
            EXPECT_EQ(data.size(), file.size());
            // Compared inside EXPECT_TRUE so that a mismatch does not print two vectors of 600000
            // elements; the size check before it gives the first clue.
            EXPECT_TRUE(data == std::vector<uint8_t>(file.begin(), file.end()));
        }
    }
}

// `sleep 3 | korvel-cli monitor --port rfc2217://...`: however fast a network
// board streams, and under a subnegotiation that never ends, the monitor
// notices the end of its input (or Ctrl+C) and ends.
TEST_F(CliTest, MonitorEndsWithItsInputWhateverTheBoardSends) {
    using Mode = MisbehavingServer::Mode;
    struct Case {
        const char* name;
        Mode mode;
        // When set, the input stays open during the wait, so the signal is the only thing that can
        // end the monitor.
        bool interrupt;  // Ctrl+C instead of the end of input
        int status;
    };
    const Case cases[] = {
        {"stream, end of input", Mode::Flood, false, 0},
        {"endless subnegotiation, end of input", Mode::EndlessSubnegotiation, false, 0},
        {"stream, Ctrl+C", Mode::Flood, true, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MisbehavingServer server(c.mode);
        // One folder serves all cases, and mkfifo fails on an existing name. The mode alone would
        // not do, as Flood occurs twice, so the letter tells the two apart.
        const std::string fifo =
            (dir_.Path() / (std::string("stdin-") + (c.interrupt ? "i" : "e") + std::to_string(int(c.mode)))).string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int input = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(input, 0);
        // What it shows would fill the disk: only standard error is kept.
        const pid_t pid =
            Start({"monitor", "--port", server.url()}, fifo, {"/bin/sh", "-c", "exec \"$@\" >/dev/null", "sh"});
        // Connected (its settings go unanswered, which it waits out first),
        // then well past what the system's buffers take: the monitor reads.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The shell redirects standard output alone, so the log still arrives in the usual err
        // file. The time limit is shared with the loop below: 60 s for connecting and streaming
        // together.
        while (ReadFile(dir_.Path() / "err").find("Подключено") == std::string::npos &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // 8 MiB. So much can leave the server only if the monitor keeps reading; otherwise it
        // would stop once the buffers between them were full.
        constexpr size_t kFlowing = 8u << 20;
        const size_t connected = server.BytesSent();
        const auto start = std::chrono::steady_clock::now();
        while (server.BytesSent() - connected < kFlowing && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double rate = (server.BytesSent() - connected) /
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(server.BytesSent() - connected, kFlowing);
        int status = 0;
        // With WNOHANG, 0 means the child is still running. A monitor that gave up early would
        // make the measurement below meaningless.
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended with its input still open";

        const auto ended = std::chrono::steady_clock::now();
        if (c.interrupt)
            ::kill(pid, SIGINT);
        else
            ::close(input);
        pid_t done = 0;
        // A poll every millisecond keeps the printed time precise; 20 s is the bound after which
        // the monitor counts as hanging.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < ended + std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
        if (done == 0) ::kill(pid, SIGKILL);
        // In the Ctrl+C case the input was left open on purpose and is closed here, before the
        // fatal check could leave the test.
        if (c.interrupt) ::close(input);
        ASSERT_NE(done, 0) << "still running 20 s after its input ended:\n" << ReadFile(dir_.Path() / "err");
        // A death by signal becomes -1 and so cannot pass for the 130 with which the program
        // itself answers Ctrl+C.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << ReadFile(dir_.Path() / "err");
        // For the reader of the test log; no check depends on these figures.
        std::printf("%s: ended %.3f s after, at %.1f MB/s from the server\n", c.name, seconds, rate / 1e6);
    }
}

}  // namespace

namespace {

// A listener on 127.0.0.1 that accepts nothing (the system completes the
// connection all the same) or, with `greeting`, accepts and says it.
class Listener {
public:
    // Without a greeting no thread is started and accept is not called: a client connects and then
    // hears nothing. With one, the thread uses this object through `this`, so the object has to
    // stay in place; it can be neither copied nor moved.
    explicit Listener(std::string greeting = {}) : greeting_(std::move(greeting)) {
        const korvel::test_support::LoopbackSocket bound = korvel::test_support::BindLoopback(4);
        fd_ = bound.fd;
        port_ = bound.port;
        if (!greeting_.empty())
            thread_ = std::thread([this] {
                // Serves one client. The call also returns when the destructor shuts the socket
                // down, and a negative result ends the thread.
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) return;
                ::send(client, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
                char byte;
                // Throws away what the client sends until it closes, so the client has the time to
                // judge the greeting and is the one to end the connection.
                while (::recv(client, &byte, 1, 0) > 0) {}
                ::close(client);
            });
    }
    // The order matters: shutdown wakes a thread waiting in accept, join waits for it, and only
    // then is the descriptor closed, so that its number cannot be reused while the thread still
    // has it. After Close() the value is -1 and the calls just return an error.
    ~Listener() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    // Still valid after Close(), which is how a test gets the address of a port where nobody
    // listens.
    int port() const { return port_; }
    // Stops listening: a connect is refused from now on.
    void Close() {
        ::close(fd_);
        // Keeps the destructor from closing a number that may belong to another file by then.
        fd_ = -1;
    }

private:
    // Used by the accepting thread as well as by the destructor; -1 stands for no socket.
    int fd_ = -1;
    int port_ = 0;
    std::string greeting_;
    std::thread thread_;
};

// Each way a network port fails to open, with the line that says why and
// what to do.
TEST_F(CliTest, NetworkPortFailuresSayWhyInRussian) {
    // Three ways to fail at a known address: closed, connecting but mute, and greeting like
    // another service. The first must keep its number while no longer listening.
    Listener refusing, silent, notRfc2217("SSH-2.0-OpenSSH_9.2\r\n");
    refusing.Close();
    const auto address = [](const Listener& l) { return "rfc2217://127.0.0.1:" + std::to_string(l.port()); };
    // The system's own words between the parentheses depend on the locale.
    const struct {
        std::string path;
        // Pieces that must all be on the last line. The refused case is split in two around the
        // system's own text. The name under .invalid cannot resolve, because that top-level domain
        // is reserved for this, and the last address lacks its port.
        std::vector<std::string> cause;
    } cases[] = {
        {address(refusing),
         {"отклонил соединение (", "): проверьте, что на стенде запущен ser2net и порт указан верно."}},
        {address(silent), {"не отвечает"}},
        {address(notRfc2217), {"не сервер RFC 2217", "accepter telnet(rfc2217)"}},
        {"rfc2217://no-such-bench.invalid:2001", {"имя стенда no-such-bench.invalid не найдено"}},
        {"rfc2217://bench7", {"Причина: укажите адрес в виде хост:порт, например bench7:2001."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Finished run = Cli({"reset", "--port", c.path});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("Ошибка подключения: FT_DEVICE_NOT_OPENED\n"), std::string::npos) << run.err;
        EXPECT_NE(LastLine(run.err).find("Причина: "), std::string::npos) << run.err;
        // Checks the pieces independently, so their order is not fixed; the failing piece is
        // printed.
        for (const std::string& words : c.cause)
            EXPECT_NE(LastLine(run.err).find(words), std::string::npos) << words << "\n" << run.err;
    }
}

// Under the locale of a Russian desktop, every line of --json still parses,
// its numbers with a decimal point; text that is not UTF-8 (a file name)
// arrives as U+FFFD.
TEST_F(CliTest, JsonStaysValidUnderARussianLocale) {
    const fs::path locales = dir_.Path() / "locales";
    fs::create_directories(locales);
    // Builds the locale inside the test's folder, so it need not be installed on the machine and
    // nothing outside is changed.
    const std::string build =
        "localedef -i ru_RU -f UTF-8 '" + (locales / "ru_RU.UTF-8").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int built = std::system(build.c_str());  // warnings give 1, the locale is made all the same
    // Tests for the file that holds the decimal comma and ignores the tool's exit status, which is
    // not 0 for mere warnings.
    if (!fs::exists(locales / "ru_RU.UTF-8" / "LC_NUMERIC")) GTEST_SKIP() << "localedef (package locales) is missing";
    // Copied into a string, because the pointer from getenv may no longer be good after the setenv
    // below.
    const std::string oldLocpath = std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "";
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
    const std::string flash = (dir_.Path() / "board.bin").string();
    const std::string input = WriteFile("input.txt", "hi\n");
    // The elements of a braced list are evaluated from left to right, so the board is flashed
    // before the monitor runs it. The third run fails on purpose, to bring a file name with two
    // bytes that are not UTF-8 into a message.
    const Finished runs[] = {
        Cli({"flash", KORVEL_EXAMPLE_HEX, "--simulator", "--simulator-flash", flash, "--json"}),
        Wait(Start({"monitor", "--simulator", "--simulator-flash", flash, "--simulator-ports", "--json"}, input)),
        Cli({"flash", (dir_.Path() / "bad\xFF\xFE.hex").string(), "--simulator", "--json"}),
    };
    ::unsetenv("LC_ALL");
    // Puts the test process's own environment back for the tests that follow; LOCPATH is removed
    // if it was unset or empty before.
    if (oldLocpath.empty())
        ::unsetenv("LOCPATH");
    else
        ::setenv("LOCPATH", oldLocpath.c_str(), 1);

    int numbers = 0;
    std::string messages;
    for (const Finished& run : runs) {
        for (const QString& line : QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
            ASSERT_TRUE(doc.isObject()) << line.toStdString() << ": " << error.errorString().toStdString();
            const QJsonObject o = doc.object();
            if (o.contains("seconds")) {
                // A comma in the number would break the parse above, and a quoted number would be
                // a string here; either way the check notices.
                EXPECT_TRUE(o["seconds"].isDouble()) << line.toStdString();
                ++numbers;
            }
            // An event without a message adds an empty line and nothing else, so all events can go
            // through here.
            messages += o["message"].toString().toStdString() + "\n";
        }
    }
    EXPECT_GE(numbers, 10);
    // The locale did reach the program: its own lines for people use a comma.
    EXPECT_NE(messages.find("DAC0 = 0,000 В"), std::string::npos) << messages;
    // Each of the two bytes is replaced separately, hence two U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_NE(messages.find("bad\xEF\xBF\xBD\xEF\xBF\xBD.hex"), std::string::npos) << messages;
}

}  // namespace

namespace {

// A network board whose server never answers holds up no other board: each
// opens on its own thread.
TEST_F(CliTest, ASilentNetworkBoardDelaysNoOtherBoard) {
    // Takes the connection but says nothing, so the program has to wait out its own time limit on
    // this board.
    Listener silent;
    LoaderStandIn local;
    local.Start();
    const std::string network = "rfc2217://127.0.0.1:" + std::to_string(silent.port());
    // The silent board is named first. If the boards were handled one after another in the order
    // given, its result would come first and the comparison below would fail.
    const Finished run = Cli({"flash", KORVEL_EXAMPLE_HEX, "--port", network, "--port", local.slavePath(), "--json"});
    local.Stop();

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(local.Image(), SrecImage(KORVEL_EXAMPLE_HEX));
    // The local board was done before the silent server's wait was over.
    const size_t localResult = run.out.find("{\"event\":\"result\",\"board\":\"" + local.slavePath() + "\"");
    const size_t networkResult = run.out.find("{\"event\":\"result\",\"board\":\"" + network + "\"");
    ASSERT_NE(localResult, std::string::npos) << run.out;
    ASSERT_NE(networkResult, std::string::npos) << run.out;
    // The run as a whole still ends with 1, but the local board has been programmed and reported
    // by then.
    EXPECT_LT(localResult, networkResult) << run.out;
}

}  // namespace

namespace {

// run: the board's seconds, not the host's. The streaming fixture prints
// numbered 64-byte lines at 115200 bit/s: two of the board's seconds show
// the one second's lines and as many again, however fast the host ran them.
TEST_F(CliTest, RunGivesTheProgramTheBoardsSecondsAndShowsWhatItSent) {
    const std::string stream = std::string(KORVEL_CHIP_FIXTURES) + "/stream.hex";
    // Both runs differ in nothing but the time given to the board, so the shorter output must be
    // the exact beginning of the longer one.
    const Finished one = Cli({"run", stream, "--simulator", "--seconds", "1", "--baud", "115200"});
    const Finished two = Cli({"run", stream, "--simulator", "--seconds", "2", "--baud", "115200"});
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_TRUE(two.out.starts_with(one.out));
    EXPECT_GT(one.out.size(), 5000u) << one.out;
    // The tolerance of 0.02 allows for what happens once at the start, such as the firmware's
    // setup before its first line.
    EXPECT_NEAR(double(two.out.size()) / double(one.out.size()), 2.0, 0.02);
    std::istringstream lines(two.out);
    std::string line;
    int count = 0;
    // getline drops the newline, so a 64-byte line has 63 characters. The loop ends at the first
    // line of another length, which may only be the piece cut off at the end.
    for (; std::getline(lines, line) && line.size() == 63; ++count) {
        // Adding 100000 and dropping the first digit pads with zeros: 42 becomes 100042 and then
        // "00042".
        const std::string number = std::to_string(100000 + count).substr(1);
        ASSERT_EQ(line.substr(0, 5), number) << "line " << count << " missing or out of order";
    }
    // The complete lines plus one more must exceed the output, so less than a line is left over. A
    // short line in the middle would stop the count early and fail here.
    EXPECT_GT(count * 64 + 64, int(two.out.size())) << "a line broken before the end";
    EXPECT_TRUE(std::regex_search(LastLine(two.err), std::regex("Прогон: 2,00 с времени платы за [0-9]+,[0-9]{2} с")))
        << two.err;

    // For a grader: each piece with the board's time, then the result.
    const Finished json = Cli({"run", stream, "--simulator", "--seconds=0,5", "--baud", "115200", "--json"});
    // The time was given with a decimal comma and an equals sign, so status 0 also shows that this
    // spelling is accepted.
    ASSERT_EQ(json.status, 0) << json.err;
    double last = 0;
    std::string text;
    std::istringstream events(json.out);
    while (std::getline(events, line)) {
        const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // The result and other events are left out, so the text is put together from what the
        // board sent.
        if (event["event"] != "received") continue;
        // Equal times are allowed, as two pieces may carry the same moment; going back is not.
        EXPECT_GE(event["seconds"].toDouble(), last);
        last = event["seconds"].toDouble();
        text += event["text"].toString().toStdString();
    }
    // Half a second of the board's time with 2 ms of margin, for a piece that ends just after the
    // limit.
    EXPECT_LE(last, 0.502);
    EXPECT_TRUE(one.out.starts_with(text)) << text.substr(0, 80);
    // Half the time should give about half the text; a third leaves room for the start.
    EXPECT_GT(text.size(), one.out.size() / 3);
    EXPECT_NE(json.out.find(R"("result":"ok")"), std::string::npos) << json.out;
}

// What goes to the board arrives as typed; the echo comes back through the
// terminal's code page.
TEST_F(CliTest, RunSendsItsInputToTheBoard) {
    const Finished typed = Cli({"run", KORVEL_EXAMPLE_HEX, "--simulator", "--seconds", "1", "--send", "Привет, плата"});
    ASSERT_EQ(typed.status, 0) << typed.err;
    // The text given with --send comes back followed by a newline, so a line ending was sent along
    // with it. The Russian letters survive the way to the board and back.
    EXPECT_EQ(typed.out, "Привет! Korvel ADuC842 demo\r\nПривет, плата\n");

    // A file's bytes go from the start: 1500 bytes take 1.56 s at 9600 bit/s,
    // echoed within 2 s, in order.
    std::string bytes;
    // The alphabet repeated, so the place where the echo starts and any gap in it can be seen.
    for (int i = 0; i < 1500; ++i) bytes += char('a' + i % 26);
    const std::string input = WriteFile("input.txt", bytes);
    const Finished file = Cli({"run", KORVEL_EXAMPLE_HEX, "--simulator", "--seconds", "2", "--input", input});
    ASSERT_EQ(file.status, 0) << file.err;
    // The first bytes meet the greeting still going out and are lost, as on a
    // real chip; from there on every byte comes back.
    const std::string greeting = "Привет! Korvel ADuC842 demo\r\n";
    ASSERT_TRUE(file.out.starts_with(greeting)) << file.out;
    // Allows the first 40 bytes to be lost to the greeting; the remaining 1460 must come back
    // complete and in order.
    EXPECT_TRUE(file.out.ends_with(bytes.substr(40))) << file.out;
    EXPECT_GE(file.out.size(), greeting.size() + 1460);
    // Half a second is not enough for all of them: the line sets the pace.
    const Finished half = Cli({"run", KORVEL_EXAMPLE_HEX, "--simulator", "--seconds", "0.5", "--input", input});
    ASSERT_EQ(half.status, 0) << half.err;
    // At ten bits a byte, 9600 bit/s carries 960 bytes a second and so about 480 in half a second,
    // greeting included. 600 leaves some room and is still far from 1500.
    EXPECT_LT(half.out.size(), 600u);
}

// Each place that prints a fraction in a Russian line writes it with a decimal
// comma; the time stamps before the lines and JSON keep their point.
TEST_F(CliTest, FractionsInRussianLinesTakeADecimalComma) {
    const std::string chip = KORVEL_CHIP_FIXTURES;
    const std::string flash = (dir_.Path() / "board.bin").string();
    // Commands for the debugger, read from its standard input; quit ends it, so the run needs no
    // further input.
    const std::string commands = WriteFile("commands.txt", "info registers\nquit\n");
    const std::string stamp = R"(\d\d:\d\d:\d\d\.\d\d\d)";
    const std::vector<std::string> board = {"--simulator", "--simulator-flash", flash};
    // Puts the board's options right after the command word: "flash", HEX becomes "flash",
    // "--simulator", "--simulator-flash", FILE, HEX. The list must have at least the command in
    // it.
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 1, board.begin(), board.end());
        return args;
    };
    const struct {
        const char* place;
        // Cases that need firmware flash it onto the shared file first, so a case does not depend
        // on what an earlier one left there. Where this is empty, the command brings its own
        // program.
        std::string program;  // flashed onto the board first, or none
        std::vector<std::string> args;
        std::string input;
        // Also picks the text shown on failure, so the message holds the stream that was searched.
        bool out;  // the line is on standard output, else in the log
        std::string expected;
    } cases[] = {
        {"the time a flash took", "", with({"flash", KORVEL_EXAMPLE_HEX}), "/dev/null", false,
         stamp + R"(.*Прошивка заняла \d+,\d с \()"},
        {"the converter's volts", chip + "/adc.hex", with({"monitor", "--reset", "--simulator-ports"}), "/dev/null",
         false, R"(DAC0 = 0,625 В, DAC1 = \d+,\d{3} В)"},
        {"a port change's time", chip + "/ports.hex", with({"monitor", "--simulator-ports"}), "/dev/null", false,
         R"(P\d = [0-9A-F]{2} \(\d+,\d{6} с\))"},
        {"the run's summary",
         "",
         {"run", chip + "/stream.hex", "--simulator", "--seconds", "0.5"},
         "/dev/null",
         false,
         R"(Прогон: 0,50 с времени платы за \d+,\d{2} с, в \d+,\d раза)"},
        {"the debugger's time",
         "",
         {"debug", KORVEL_EXAMPLE_HEX, "--simulator"},
         commands,
         true,
         R"(\nTIME \d+,\d{9}\n)"},
        {"JSON's number",
         "",
         {"debug", KORVEL_EXAMPLE_HEX, "--simulator", "--json"},
         commands,
         true,
         R"("name":"TIME","value":"\d+\.\d{9}")"},
        {"a monitor's time stamps", KORVEL_EXAMPLE_HEX, with({"monitor", "--timestamps"}),
         WriteFile("typed.txt", "AT\n"), true, R"(\[)" + stamp + R"(\] AT)"},
    };
    for (const auto& c : cases) {
        if (!c.program.empty()) {
            ASSERT_EQ(Cli(with({"flash", c.program})).status, 0) << c.place;
        }
        const Finished run = Wait(Start(c.args, c.input));
        EXPECT_EQ(run.status, 0) << c.place << "\n" << run.err;
        // A search, so the pattern may stand anywhere in the stream. The dot does not match a line
        // break, which ties the time stamp and the words after it to one line.
        EXPECT_TRUE(std::regex_search(c.out ? run.out : run.err, std::regex(c.expected)))
            << c.place << "\n"
            << (c.out ? run.out : run.err);
    }
}

// Each of these has to be turned down with 2 before the board runs, so standard output stays
// empty. They cover a missing or unusable time, options of other commands, a missing board or
// file, two sources of input at once and an odd number of hex digits.
TEST_F(CliTest, RunRefusesWhatItCannotDo) {
    const std::string hex = KORVEL_EXAMPLE_HEX;
    const struct {
        std::vector<std::string> args;
        // Empty for the folder given as a HEX file, where the status alone is checked, since an
        // empty string is found in any text.
        const char* says;
    } cases[] = {
        {{"run", hex, "--simulator"}, "укажите --seconds"},
        {{"run", hex, "--simulator", "--seconds", "0"}, "--seconds: нужно число"},
        {{"run", hex, "--simulator", "--seconds", "много"}, "--seconds: нужно число"},
        {{"run", hex, "--simulator", "--seconds", "1e9"}, "--seconds: нужно число"},
        {{"run", hex, "--port", "/dev/null", "--seconds", "1"}, "--port относится к командам"},
        {{"run", hex, "--seconds", "1"}, "run работает только с виртуальной платой"},
        {{"run", "--simulator", "--seconds", "1"}, "run: нужен HEX-файл"},
        {{"run", hex, "--simulator", "--seconds", "1", "--send", "a", "--input", hex}, "либо --input, либо --send"},
        {{"run", dir_.Path().string(), "--simulator", "--seconds", "1"}, ""},
        {{"run", hex, "--simulator", "--seconds", "1", "--hex", "--send", "123"}, "нечётное количество"},
    };
    for (const auto& c : cases) {
        const Finished run = Cli(c.args);
        // The second argument serves as a label and nothing more, and so each case has to have at
        // least two.
        EXPECT_EQ(run.status, 2) << c.args[1] << " " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
