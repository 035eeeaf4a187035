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
              "0x0090 in main () at steps.c:44\n"
              "44\t        counter = add3(i);\n"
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
    EXPECT_NE(s.out.find("\nPC 0x0072\n"), std::string::npos) << s.out;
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
        {"info frames", "Нужно: info registers или info breakpoints."},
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
