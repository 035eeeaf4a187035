// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli debug driven as a script would drive it: commands on standard
// input, answers (and the firmware's UART output) on standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using korvel::test_support::TempDir;

const std::string kFixtures = KORVEL_DEBUG_FIXTURES;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Session {
    int status = -1;
    std::string out, err;
};

class DebugCli : public ::testing::Test {
protected:
    // `in`: the folder the session runs in, when not the test's own.
    Session Debug(const std::string& program, const std::string& script, const std::string& extra = "",
                  const std::string& in = ".") {
        std::ofstream(dir_.Path() / "script", std::ios::binary) << script;
        const std::string command = "cd '" + in + "' && '" + std::string(KORVEL_CLI) + "' debug '" + program +
                                    "' --simulator " + extra + " <'" + (dir_.Path() / "script").string() + "' >'" +
                                    (dir_.Path() / "out").string() + "' 2>'" + (dir_.Path() / "err").string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_.Path() / "out"),
                ReadFile(dir_.Path() / "err")};
    }

    TempDir dir_{"korvel-debug-"};
};

// A breakpoint on a C line, stepping into, over and out of a function, locals
// and globals, memory and registers; the UART's bytes come between the
// answers, once their frames have ended: put() returns when TI rises at the
// stop bit, so a byte is still going out when `next` stops after it.
TEST_F(DebugCli, ASessionAnswersAsGdbWould) {
    const Session s = Debug(kFixtures + "/steps.hex",
                            "break steps.c:44\n"
                            "run\n"
                            "print i\n"
                            "step\n"
                            "print y\n"
                            "next\n"
                            "finish\n"
                            "next\n"
                            "print counter\n"
                            "next\n"
                            "next\n"
                            "print/x history\n"
                            "next\n"
                            "x/4xb xram:0x1\n"
                            "x/2xb sfr:SCON\n"
                            "set var counter = 77\n"
                            "print counter\n"
                            "info breakpoints\n"
                            "delete 1\n"
                            "break 0x00D3\n"
                            "continue\n"
                            "quit\n"
                            "print counter\n");
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out,
              "Breakpoint 1 at 0x008A: file steps.c, line 44.\n"
              "Breakpoint 1, main () at steps.c:44\n"
              "44\t        counter = add3(i);\n"
              "i = 0\n"
              "add3 () at steps.c:31\n"
              "31\t    for (k = 0; k < 3; k++)\n"
              "y = 0\n"
              "(в регистре R7: вне области жизни переменной значение может быть чужим)\n"
              "32\t        y++;\n"
              "Run till exit from #0  add3 () at steps.c:32\n"
              "0x0090 in main () at steps.c:44\n"
              "44\t        counter = add3(i);\n"
              "Value returned is 3\n"
              "45\t        total += counter;\n"
              "counter = 3\n"
              "46\t        history[i] = -counter;\n"
              "47\t        put('0' + counter);\n"
              "history = {0xfffd, 0x0, 0x0, 0x0}\n"
              "43\t    for (i = 0; i < 4; i++) {\n"
              "xram:0x0001:\t0x03 0x00 0x00 0x00\n"
              "sfr:0x0098:\t0x50 0x00\n"
              "counter = 77\n"
              "Num\tAddress\tWhat\tHits\n"
              "1\t0x008A\tsteps.c:44\t1\n"
              "Breakpoint 2 at 0x00D3: file steps.c, line 49.\n"
              "345\n"
              "Breakpoint 2, main () at steps.c:49\n"
              "49\t    put('\\n');\n");
}

// A student runs it where the program lies, naming it without a folder: the
// source beside it is still found.
TEST_F(DebugCli, TheSourceIsFoundBesideAProgramNamedWithoutAFolder) {
    const Session s = Debug("steps.hex", "break steps.c:44\nrun\nlist\n", "", kFixtures);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("44\t        counter = add3(i);\n"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("in steps.c"), std::string::npos) << s.out;
}

TEST_F(DebugCli, RegistersComeOnePerLine) {
    const Session s = Debug(kFixtures + "/steps.hex", "break add3\nrun\ninfo registers\n");
    EXPECT_EQ(s.status, 0) << s.err;
    std::istringstream lines(s.out.substr(s.out.find("\nA ") + 1));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(' ')));
    const std::vector<std::string> expected = {"A",  "B",  "PSW", "SP", "DPTR", "PC", "R0",     "R1",
                                               "R2", "R3", "R4",  "R5", "R6",   "R7", "CYCLES", "TIME"};
    EXPECT_EQ(names, expected);
    // break FUNCTION stops at its first statement, past the header's code.
    EXPECT_NE(s.out.find("\nPC 0x0074\n"), std::string::npos) << s.out;
}

// Each mistake is one Russian line, and the session goes on to the last command.
TEST_F(DebugCli, MistakesAreOneLineEachAndTheSessionGoesOn) {
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"frobnicate", "Неизвестная команда «frobnicate». Команды: korvel-cli debug --help."},
        {"continue", "Программа не запущена: сначала run."},
        {"break steps.c:35", "В строке steps.c:35 нет кода."},
        {"break steps.c:x", "Нет строки «steps.c:x»: нужно ФАЙЛ.c:СТРОКА."},
        {"break nowhere", "Нет функции или адреса «nowhere»."},
        {"print nosuch", "Нет символа «nosuch» в текущем контексте."},
        {"print history[4]", "Индекс за пределами «history»."},
        {"delete 9", "Нет точки останова с номером «9»."},
        {"set var counter 5", "Нужно: set var ИМЯ = ЧИСЛО."},
        {"x/4xb xram:0x7FE", "Адреса xram:0x7FE-0x801 нет: эта память занимает 0x0-0x7FF."},
        {"x/4q 0", "Нужно: x/Nxb АДРЕС, например x/16xb xram:0x10."},
        {"info frames", "Нужно: info registers, info breakpoints, info locals или info args."},
    };
    std::string script, expected;
    for (const auto& c : cases) {
        script += std::string(c.command) + "\n";
        expected += std::string(c.answer) + "\n";
    }
    script += "print counter";  // no line feed: the end of input ends the last line
    expected += "counter = 0\n";
    const Session text = Debug(kFixtures + "/steps.hex", script);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, expected);

    const Session json = Debug(kFixtures + "/steps.hex", script, "--json");
    EXPECT_EQ(json.status, 0) << json.err;
    std::istringstream lines(json.out);
    size_t i = 0;
    for (std::string line; std::getline(lines, line);) {
        // The log's lines and the closing result are the other commands' events.
        if (line.find("\"event\":\"log\"") != std::string::npos ||
            line.find("\"event\":\"result\"") != std::string::npos)
            continue;
        if (i < std::size(cases)) {
            EXPECT_EQ(line, std::string("{\"event\":\"error\",\"board\":\"simulator\",\"message\":\"") +
                                cases[i].answer + "\"}");
        } else {
            EXPECT_EQ(line, "{\"event\":\"value\",\"board\":\"simulator\",\"name\":\"counter\",\"value\":\"0\"}");
        }
        ++i;
    }
    EXPECT_EQ(i, std::size(cases) + 1);
}

// gdb's words, each with gdb's answer, over a program that calls printf
// (through its own putchar) and a recursive function.
TEST_F(DebugCli, GdbWordsAnswerAsGdbDoes) {
    const struct {
        const char* command;
        const char* answer;
    } rows[] = {
        // Before any stop, a bare line is one of main's file.
        {"break 52", "Breakpoint 1 at 0x00ED: file stepping.c, line 52."},
        // A function's first statement, past its header (line 27).
        {"tbreak fact", "Temporary breakpoint 2 at 0x009E: file stepping.c, line 29."},
        {"break *0x0071", "Breakpoint 3 at 0x0071: file stepping.c, line 15."},
        {"break 0x7D", "Breakpoint 4 at 0x007D: file stepping.c, line 22."},
        {"delete 4", ""},
        {"run", "Breakpoint 1, main () at stepping.c:52\n52\t    printf(\"%d\\n\", len);"},
        // A breakpoint in a function printf calls stops next.
        {"next", "Breakpoint 3, putchar () at stepping.c:15\n15\t    SBUF = c;"},
        // printf's own frames have no debug information.
        {"bt",
         "#0  putchar () at stepping.c:15\n#1  0x016F in ?? ()\n#2  0x01BE in ?? ()\n#3  0x0858 in ?? ()\n"
         "#4  0x01B0 in ?? ()\n#5  0x0106 in main () at stepping.c:52"},
        {"info args", "c = 54"},
        {"info locals", "Локальных переменных нет."},
        {"delete 3", ""},
        {"finish",
         "Run till exit from #0  putchar () at stepping.c:15\n0x016F in ?? ()\n0x016F:\tpop 0x3B\n"
         "Value returned is 54"},
        // From code without lines, back to the nearest caller with them.
        {"next", "6\nmain () at stepping.c:53\n53\t    result = fact(4);"},
        {"continue", "Temporary breakpoint 2, fact () at stepping.c:29\n29\t    if (n <= 1)"},
        {"info breakpoints", "Num\tAddress\tWhat\tHits\n1\t0x00ED\tstepping.c:52\t1"},
        // A line of the file of the last stop.
        {"break 30", "Breakpoint 5 at 0x00A5: file stepping.c, line 30."},
        {"continue", "Breakpoint 5, fact () at stepping.c:30\n30\t        return 1;"},
        {"bt",
         "#0  fact () at stepping.c:30\n#1  0x00B5 in fact () at stepping.c:31\n"
         "#2  0x00B5 in fact () at stepping.c:31\n#3  0x00B5 in fact () at stepping.c:31\n"
         "#4  0x0112 in main () at stepping.c:53"},
        {"finish",
         "Run till exit from #0  fact () at stepping.c:30\n0x00B5 in fact () at stepping.c:31\n"
         "31\t    return n * fact(n - 1);\nValue returned is 1"},
        {"until", "32\t}"},
        // An empty line: until again, out to the caller's frame.
        {"", "fact () at stepping.c:32\n32\t}"},
        {"delete", ""},
        {"finish",
         "Run till exit from #0  fact () at stepping.c:32\n0x00B5 in fact () at stepping.c:31\n"
         "31\t    return n * fact(n - 1);\nValue returned is 6"},
        {"finish",
         "Run till exit from #0  0x00B5 in fact () at stepping.c:31\n0x0112 in main () at stepping.c:53\n"
         "53\t    result = fact(4);\nValue returned is 24"},
        {"until 55", "24\nmain () at stepping.c:55\n55\t    len = twice(-len);"},
        {"finish", "«finish» не имеет смысла в main: из неё не возвращаются."},
    };
    std::string script, expected;
    for (const auto& row : rows) {
        script += std::string(row.command) + "\n";
        if (*row.answer) expected += std::string(row.answer) + "\n";
    }
    const Session s = Debug(kFixtures + "/stepping.hex", script);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, expected);
}

// A program that never stops on its own: the end of the input stops it and
// the session ends well, without a prompt, as standard input is no terminal.
TEST_F(DebugCli, TheEndOfInputStopsARunningProgram) {
    for (const char* script : {"run\n", "break 52\nrun\ncontinue"}) {
        const Session s = Debug(kFixtures + "/stepping.hex", script);
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_NE(s.out.find("Ввод закончился, программа остановлена: "), std::string::npos) << s.out;
        EXPECT_EQ(s.out.find("(korvel)"), std::string::npos) << s.out;
    }
}

// Without the .cdb beside it the program is debugged by address.
TEST_F(DebugCli, WithoutDebugInformationItWorksByAddress) {
    const fs::path program = dir_.Path() / "steps.ihx";
    fs::copy_file(kFixtures + "/steps.hex", program);
    const Session s = Debug(program.string(), "break steps.c:44\nbreak 0x72\nrun\nstepi\nprint counter\nprint/x ACC\n");
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out,
              "Строк исходного текста нет: рядом с программой нет файла .cdb (sdcc --debug).\n"
              "Breakpoint 1 at 0x0072\n"
              "Breakpoint 1, 0x0072 in ?? ()\n"
              "0x0072:\tmov r7,DPL\n"
              "0x0074:\tmov r6,#0x03\n"
              "Нет символа «counter» в текущем контексте.\n"
              "ACC = 0x0\n");
}

}  // namespace
