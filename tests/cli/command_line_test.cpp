// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line conventions of both programs, as a user meets them: exit
// status and first line for a table of command lines, help that fits 80
// columns, and no progress redraws on a terminal that cannot take them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

#include "tests/device/pty_pair.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// Each test starts a real program through Launch, waits for it to end, and judges what the process
// left behind: its exit status and the text of its two output streams. Launch rebuilds the
// environment and redirects the streams to files in the test's temporary directory, or standard
// error to a descriptor the caller supplies. The expected texts are held word for word, so a
// change to a message, a version or a help heading has to be made here too.
extern char** environ;

namespace {

using korvel::test_support::ReadFile;
using korvel::test_support::TempDir;

// The status is the exit code, or 1000 plus the signal number when the child was killed. `err`
// stays empty when the caller supplied its own descriptor for standard error.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` in `dir` with the environment less the display's variables
// and `extraEnv` added; standard error goes to `stderrFd` when given.
Result Launch(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnv = {}, int stderrFd = -1) {
    // argv holds pointers into these strings, so `all` has to be complete before the first pointer
    // is taken and must outlive the spawn. The program's own path goes first, as argv[0].
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    // TERM is dropped along with the display variables, so a value passed in `extraEnv` is the
    // only one the child sees, not a second entry behind the inherited one. Without `extraEnv` the
    // child has no TERM.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Help and version must not need a display.
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("TERM="))
            continue;
        env.push_back(entry);
    }
    // Added before envp is built: growing the vector later could move the strings and leave the
    // pointers dangling.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = (dir.Path() / "out").string(), err = (dir.Path() / "err").string();
    posix_spawn_file_actions_t actions;
    // The child carries out these actions in the order they are added, before the program is
    // loaded.
    posix_spawn_file_actions_init(&actions);
    // Standard input is at its end from the start, so a program that reads it cannot hang waiting
    // for a keyboard.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Tests call Launch repeatedly with one directory; truncating keeps a longer earlier output
    // from showing behind a shorter one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Relative names in the arguments, such as a.hex, are therefore looked up in the temporary
    // directory and not where the tests were started.
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    pid_t pid = -1;
    // posix_spawn does not search PATH, so `program` has to be a path. It returns the error number
    // itself, with 0 for success.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    Result run;
    int status = 0;
    // The files are read only after this wait, when the child has written all it will.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // Exit codes end at 255, so the two ranges cannot meet: a segmentation fault, signal 11, gives
    // 1011 and matches no expected status.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    run.out = ReadFile(dir.Path() / "out");
    if (stderrFd < 0) run.err = ReadFile(dir.Path() / "err");
    return run;
}

// Without a line feed, find gives npos and the whole text is returned; empty text gives an empty
// line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, ExitStatusAndFirstLine) {
    TempDir dir("korvel-cmdline-");
    const std::string cli = KORVEL_CLI, window = KORVEL_WINDOW;
    struct Case {
        // A reference to `cli` or `window`, which are declared earlier and so outlive the table.
        const std::string& program;
        std::vector<std::string> args;
        int status;
        bool onStdout;      // where the first line is looked for
        const char* first;  // the first line; its start when it ends in '*'; any part of the stream in '*...*'
    };
    // Status 2 marks a command line that is refused, 1 a well-formed one whose port turns out not
    // to be serial. The rows with "--" check that what follows it is a plain argument even when it
    // starts with a dash.
    const Case cases[] = {
        {cli, {"--version"}, 0, true, "korvel-cli 2.0"},
        {cli, {"--help"}, 0, true, "korvel-cli: прошивка учебных плат ADuC842 через загрузчик в ПЗУ микросхемы"},
        {cli, {"flash", "--help"}, 0, true, "Использование: korvel-cli flash [--fast[=RATE]] FILE.hex ПЛАТА*"},
        {cli, {"monitor", "-h"}, 0, true, "Использование: korvel-cli monitor ПЛАТА [ПАРАМЕТРЫ]"},
        {cli, {"erase", "--simulator", "--version"}, 0, true, "korvel-cli 2.0"},
        {cli, {}, 2, false, "korvel-cli: не указана команда"},
        {cli, {"dance"}, 2, false, "korvel-cli: неизвестная команда «dance»"},
        {cli, {"--port", "/dev/null"}, 2, false, "korvel-cli: сначала команда, затем параметры*"},
        {cli,
         {"flash", "a.hex", "--simulator", "--frobnicate"},
         2,
         false,
         "korvel-cli: неизвестный параметр «--frobnicate»"},
        {cli,
         {"flash", "a.hex", "--simulator", "--hex"},
         2,
         false,
         "korvel-cli: --hex относится к командам monitor, run и debug"},
        {cli, {"reset", "--simulator", "--all"}, 2, false, "korvel-cli: --all относится к командам flash и erase"},
        {cli,
         {"list", "--port=/dev/null"},
         2,
         false,
         "korvel-cli: --port относится к командам flash, erase, reset и monitor"},
        {cli, {"monitor", "--simulator", "--baud"}, 2, false, "korvel-cli: после --baud нужно значение"},
        {cli,
         {"monitor", "--simulator", "--baud=fast"},
         2,
         false,
         "korvel-cli: --baud: нужно целое положительное число"},
        {cli, {"monitor", "--simulator", "--hex=yes"}, 2, false, "korvel-cli: --hex не принимает значения"},
        {cli, {"monitor", "-qx"}, 2, false, "korvel-cli: неизвестный параметр «-qx»"},
        {cli,
         {"flash", "a.hex", "--simulator", "-d", "A50285BI"},
         2,
         false,
         "korvel-cli: --simulator не сочетается с другими платами"},
        {cli, {"erase", "-pA", "--port=B"}, 2, false, "korvel-cli: команде erase указывается одна плата"},
        {cli, {"flash", "--simulator", "--", "-missing.hex"}, 2, false, "*Не получается открыть файл '-missing.hex'.*"},
        {cli, {"flash", "a.hex", "--", "--simulator"}, 2, false, "korvel-cli: лишний аргумент «--simulator»"},
        {cli, {"reset", "-q", "-p", "/dev/null", "-b", "19200"}, 1, false, "*/dev/null — не последовательный порт*"},
        {cli,
         {"flash", "--json", "--hex"},
         2,
         true,
         R"({"event":"result","board":"","result":"usage","message":"--hex относится к командам monitor, run и debug"})"},
        {cli, {"list", "--simulator", "--json"}, 0, true, R"({"event":"device","board":*)"},
        {window, {"--version"}, 0, true, "korvel 2.0"},
        {window, {"--help"}, 0, true, "Использование: korvel [ПАРАМЕТРЫ]"},
        {window, {"--bogus"}, 2, false, "korvel: неизвестный параметр «--bogus»"},
        {window, {"--simulator", "notes.txt"}, 2, false, "korvel: лишний аргумент «notes.txt»"},
        {window, {"--simulator", "--", "--help"}, 2, false, "korvel: лишний аргумент «--help»"},
    };
    for (const auto& c : cases) {
        std::string line;
        // Only labels failures; the program gets the arguments as a vector, with no shell or
        // quoting between.
        for (const auto& a : c.args) line += " " + a;
        const Result run = Launch(dir, c.program, c.args);
        EXPECT_EQ(run.status, c.status) << line << "\n" << run.out << run.err;
        const std::string first = FirstLine(c.onStdout ? run.out : run.err);
        std::string expected = c.first;
        const bool leadingStar = expected.starts_with("*"), trailingStar = expected.ends_with("*");
        if (leadingStar) expected.erase(0, 1);
        if (trailingStar) expected.pop_back();
        if (leadingStar)  // somewhere in the stream, after the log's own lines
            EXPECT_NE((c.onStdout ? run.out : run.err).find(expected), std::string::npos) << line << "\n" << first;
        else if (trailingStar)
            EXPECT_TRUE(first.starts_with(expected)) << line << "\n" << first;
        else
            EXPECT_EQ(first, expected) << line;
        // A usage error is one line and the pointer to the help, not the whole usage.
        if (c.status == 2 && !c.onStdout && !leadingStar) {
            // Comparing the whole of standard error makes any extra line fail, before or after the
            // two expected.
            const std::string help = c.program == cli ? "Подробнее: korvel-cli --help" : "Подробнее: korvel --help";
            EXPECT_EQ(run.err, first + "\n" + help + "\n") << line;
        }
        // Rows whose pattern starts with a brace are the --json ones. The full first line is
        // parsed, so a row that compares only its beginning still proves the object is complete.
        // Standard error must stay empty, even for a usage error.
        if (c.onStdout && c.first[0] == '{') {
            EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(first)).isObject()) << first;
            EXPECT_EQ(run.err, "") << line;
        }
    }
}

// Columns of a line of UTF-8 text, each character one column.
size_t Columns(const std::string& line) {
    size_t columns = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, leaving one count per
    // character: "Да" is the four bytes D0 94 D0 B0 and counts as 2.
    for (const char c : line)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
    return columns;
}

TEST(CommandLine, EveryHelpFitsEightyColumns) {
    TempDir dir("korvel-cmdline-");
    std::vector<std::vector<std::string>> asks{{"--help"}};
    for (const char* command : {"list", "doctor", "flash", "erase", "reset", "monitor", "run", "check"})
        asks.push_back({command, "--help"});
    std::vector<std::string> seen;
    for (const auto& ask : asks) {
        const Result run = Launch(dir, KORVEL_CLI, ask);
        // An assertion, as the checks below mean little for a help that failed; it ends the test
        // at the first such command.
        ASSERT_EQ(run.status, 0) << ask[0];
        size_t start = 0;
        // Cuts the text at each line feed and measures the piece before it, so the line feed is
        // not counted.
        for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(Columns(run.out.substr(start, end - start)), 80u)
                << ask[0] << ": " << run.out.substr(start, end - start);
        // Each command has its own help, not the general one again.
        for (const auto& other : seen) EXPECT_NE(run.out, other) << ask[0];
        // Stored after the comparison, so a help is not compared with itself.
        seen.push_back(run.out);
    }
    const Result window = Launch(dir, KORVEL_WINDOW, {"--help"});
    for (size_t start = 0, end; (end = window.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(Columns(window.out.substr(start, end - start)), 80u);
}

TEST(CommandLine, ProgressRedrawsOnlyOnATerminalThatTakesThem) {
    TempDir dir("korvel-cmdline-");
    // The second and third rows each change one condition of the first, the terminal type or the
    // terminal itself, and either change must be enough to stop the redraws.
    struct Case {
        const char* term;
        bool terminal;  // standard error on a pseudo-terminal, else a file
        bool redrawn;
    } const cases[] = {{"TERM=xterm", true, true}, {"TERM=dumb", true, false}, {"TERM=xterm", false, false}};
    for (const auto& c : cases) {
        // A new pair for each row, so no output of an earlier run is read as this one's.
        korvel::device::testing::PtyPair terminal;
        const Result run = Launch(dir, KORVEL_CLI, {"flash", KORVEL_EXAMPLE_HEX, "--simulator"}, {c.term},
                                  c.terminal ? terminal.SlaveFd() : -1);
        ASSERT_EQ(run.status, 0) << c.term;
        // With the terminal in use Launch leaves `err` empty, and the text is taken from the other
        // end of the pair.
        const std::string shown = c.terminal ? terminal.ReadAtFarEnd(1 << 20, std::chrono::milliseconds(500)) : run.err;
        // Proves the run's messages were captured; otherwise empty text would pass the checks for
        // absent redraws. The next check looks for a carriage return with a bracket because a
        // terminal may itself turn a line feed into "\r\n".
        ASSERT_NE(shown.find("Микроконтроллер успешно прошит."), std::string::npos) << c.term << "\n" << shown;
        // The bar goes back with a carriage return and covers its longer past
        // with spaces: no escape sequence, which a Windows console may show as text.
        EXPECT_EQ(shown.find("\r[") != std::string::npos, c.redrawn) << c.term << c.terminal << "\n" << shown;
        // Holds for all three rows, including the terminal that does get redraws.
        EXPECT_EQ(shown.find('\033'), std::string::npos) << c.term << c.terminal << "\n" << shown;
    }
}

}  // namespace
