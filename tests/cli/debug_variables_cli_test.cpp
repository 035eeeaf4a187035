// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli debug's print and set var over every kind of variable of an
// SDCC program (tests/fixtures/debug/variables.c), as a script drives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/debug/variable_cases.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace korvel::variable_cases;

// Drives the built korvel-cli program as a user's script would: a shell feeds it commands, and its
// standard output is compared line by line with the expected answers. Answers writes the script,
// runs the program and keeps what follows the stop; ExpectLines does the comparing. The first two
// tests build script and expectations side by side from the shared case tables, the other two
// spell them out. A script runs in one debug session, so what one command changes is there for the
// next.
const std::string kFixtures = KORVEL_DEBUG_FIXTURES;

// The answers after the stop's source line, one a line.
std::vector<std::string> Answers(const std::string& program, const std::string& commands) {
    korvel::test_support::TempDir dir{"korvel-debug-vars-"};
    {
        // The inner block closes the stream, so the script is wholly on disk before the shell
        // opens it.
        std::ofstream script(dir.Path() / "script", std::ios::binary);
        script << "break variables.c:" << kVariablesStopLine << "\nrun\n" << commands;
    }
    // The quotes keep a path with spaces one word for the shell. Error output is dropped, so only
    // standard output is compared.
    const std::string command = "'" + std::string(KORVEL_CLI) + "' debug '" + program + "' --simulator <'" +
                                (dir.Path() / "script").string() + "' >'" + (dir.Path() / "out").string() +
                                "' 2>/dev/null";
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one. The output is still read after a failure.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.Path() / "out", std::ios::binary);
    std::vector<std::string> lines;
    bool stopped = false;
    for (std::string line; std::getline(in, line);) {
        // Tested before the flag is updated, so the stop line itself is left out. If the stop
        // never comes, the result is empty.
        if (stopped) lines.push_back(line);
        stopped = stopped || line.find(kVariablesStop) != std::string::npos;
    }
    return lines;
}

// Line by line, so that a failure names its case.
void ExpectLines(const std::vector<std::string>& answers, const std::vector<std::string>& expected) {
    // Runs over the expected lines: with three expected and two given, the third is compared with
    // "(no answer)". Surplus answers show up only in the size check below.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(i < answers.size() ? answers[i] : "(no answer)", expected[i]);
    EXPECT_EQ(answers.size(), expected.size());
}

// A format of 0 means none: 'x' with counter gives "print/x counter", 0 gives "print counter".
std::string Print(char format, const char* expression) {
    return std::string("print") + (format ? std::string("/") + format : "") + " " + expression + "\n";
}

TEST(DebugVariables, PrintShowsEveryKindOfVariableAsGdbWould) {
    std::string script;
    std::vector<std::string> expected;
    for (const PrintCase& c : kPrints) {
        script += Print(c.format, c.expression);
        expected.push_back(std::string(c.expression) + " = " + c.value);
    }
    ExpectLines(Answers(kFixtures + "/variables.hex", script), expected);
}

TEST(DebugVariables, SetVarChangesEachKindAndPrintSeesIt) {
    std::string script;
    std::vector<std::string> expected;
    for (const AssignCase& c : kAssignments) {
        // Two commands but one expected line: a successful set var must print nothing, or every
        // later answer shifts by one.
        script += std::string("set var ") + c.assignment + "\n" + Print(0, c.expression);
        expected.push_back(std::string(c.expression) + " = " + c.value);
    }
    ExpectLines(Answers(kFixtures + "/variables.hex", script), expected);
}

// What cannot be done is one Russian line, and the session goes on; the
// XRAM switched off shows what the program would read, with a note.
TEST(DebugVariables, RefusalsAndTheXramOffAreOneLineEach) {
    // Twelve commands give twelve lines, though not one each: switching the XRAM off is silent,
    // and the print of big_x after it gives the value and the note. The last print shows that the
    // session outlived the refusals.
    const std::vector<std::string> answers = Answers(kFixtures + "/variables.hex",
                                                     "set var pt = 5\n"
                                                     "set var line = 1\n"
                                                     "print pt.z\n"
                                                     "print line[4]\n"
                                                     "print counter / 0\n"
                                                     "print *counter\n"
                                                     "print &flag\n"
                                                     "print/q counter\n"
                                                     "print pt.\n"
                                                     "set var CFG842 = 0\n"
                                                     "print big_x\n"
                                                     "print counter\n");
    const std::vector<std::string> expected = {
        "Нельзя присвоить «5» структуре «pt» (struct point): присвойте её поля по одному, например set var pt.x = 1.",
        "Нельзя присвоить «1» массиву «line» (int [4]): присвойте его элементы по одному, например set var line[0] = "
        "1.",
        "В struct point нет поля «z».",
        "Индекс за пределами «line».",
        "Деление на ноль.",
        "«counter» — не указатель.",
        "У «flag» нет адреса в памяти.",
        "Формат print: /x, /d, /u, /t, /o или /c.",
        "Не разобрать выражение «pt.»: C-выражение, например pt.x + 1.",
        "big_x = 65535",
        "(встроенная XRAM выключена: в CFG842 бит XRAMEN = 0, и программа читает здесь 0xFF)",
        "counter = 7",
    };
    ExpectLines(answers, expected);
}

// Built without --nooverlay, the function's locals have no records: the
// first print of one says why, the next ones do not repeat it.
TEST(DebugVariables, AnOverlaidLocalSaysOnceToBuildWithNooverlay) {
    // The last print shows that a variable outside the function is still found in this build.
    const std::vector<std::string> answers =
        Answers(kFixtures + "/overlaid.hex", "print local\nprint cells\nprint counter\n");
    const std::vector<std::string> expected = {
        "Нет символа «local» в текущем контексте: SDCC совместил локальные переменные функций (overlay), соберите "
        "программу с --nooverlay.",
        "Нет символа «cells» в текущем контексте.",
        "counter = 7",
    };
    ExpectLines(answers, expected);
}

}  // namespace
