// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's bench: korvel-cli run --expect deciding, the chip's own
// findings for each usual fault of a UART lab, and check over a folder.
// The programs are SDCC builds made by scripts/build-chip-fixtures.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/expectation.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using korvel::cli::MatchMode;
using korvel::test_support::TempDir;

const fs::path kFixtures = KORVEL_TEACHER_FIXTURES;
const std::string kExpected = (kFixtures / "expected.txt").string();

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

class Teacher : public ::testing::Test {
protected:
    // `prefix`: words before the program, such as an environment setting.
    Outcome Cli(const std::string& args, const std::string& prefix = "") {
        const std::string command = prefix + " '" + std::string(KORVEL_CLI) + "' " + args + " >'" +
                                    (dir_.Path() / "out").string() + "' 2>'" + (dir_.Path() / "err").string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_.Path() / "out"),
                ReadFile(dir_.Path() / "err")};
    }
    Outcome Run(const std::string& program, const std::string& extra = "") {
        return Cli("run '" + (kFixtures / program).string() + "' --simulator --seconds 3 --expect '" + kExpected +
                   "' " + extra);
    }
    // A folder of students' programs, copied from the fixtures.
    fs::path Folder(const std::vector<std::string>& programs) {
        const fs::path folder = dir_.Path() / "group";
        fs::create_directories(folder);
        for (const std::string& p : programs) fs::copy_file(kFixtures / p, folder / p);
        return folder;
    }
    static std::set<std::string> Listing(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
        return names;
    }

    TempDir dir_{"korvel-teacher-"};
};

// One program per usual fault: its verdict, and the finding that names the
// cause in the figures and datasheet names a teacher would search for.
TEST_F(Teacher, EachFaultGetsItsVerdictAndFinding) {
    struct Case {
        const char* program;
        int status;
        std::vector<const char*> findings;
    };
    const Case cases[] = {
        {"right.hex", 0, {}},
        {"ti_never_set.hex", 1, {"ни разу не записала SBUF (SCON = 0x50)", "lab.h:15", "ожидания бита TI"}},
        {"timer_stopped.hex", 1, {"таймер 1 стоит (TCON = 0x00, TR1 = 0", "ожидания бита TI"}},
        {"baud_19200.hex", 1, {"19240 бит/с (≈ 19200)", "линия настроена на 9600 бит/с", "T3CON = 0x82"}},
        {"stuck_pin.hex", 1, {"stuck_pin.c:10", "ожидания бита P3.2"}},
        {"restart.hex", 1, {"перезапускалась", "переход на адрес 0"}},
        {"xram_off.hex", 1, {"чтений внешней шины", "CFG842 = 0x00, XRAMEN = 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Outcome o = Run(c.program);
        EXPECT_EQ(o.status, c.status) << o.err;
        for (const char* finding : c.findings) EXPECT_NE(o.err.find(finding), std::string::npos) << o.err;
        if (c.findings.empty()) {
            EXPECT_EQ(o.err.find("Диагноз"), std::string::npos) << o.err;
        }
    }
    // The pin was the cause: held low, the same program passes.
    EXPECT_EQ(Run("stuck_pin.hex", "--simulator-pin P3.2=0").status, 0);
}

// What each --match and --expect-eol accepts, on what the monitor shows.
TEST(Expectation, ModesAcceptWhatTheySay) {
    struct Case {
        MatchMode mode;
        bool exactEol;
        const char* expected;
        const char* shown;
        bool matches;
    };
    const Case cases[] = {
        {MatchMode::Exact, false, "Lab 3\nOK\n", "Lab 3\r\nOK\r\n", true},
        {MatchMode::Exact, false, "Lab 3\nOK\n", "Lab 3\rOK\r", true},
        {MatchMode::Exact, true, "Lab 3\nOK\n", "Lab 3\r\nOK\r\n", false},
        {MatchMode::Exact, true, "Lab 3\r\nOK\r\n", "Lab 3\r\nOK\r\n", true},
        {MatchMode::Exact, false, "Lab 3\n", "Lab 3\nLab 3\n", false},
        {MatchMode::Prefix, false, "Lab 3\n", "Lab 3\r\nLab 3\r\n", true},
        {MatchMode::Prefix, false, "Lab 4\n", "Lab 3\r\n", false},
        {MatchMode::Contains, false, "OK\n", "Lab 3\r\nOK\r\n", true},
        {MatchMode::Contains, false, "OK!", "Lab 3\r\nOK\r\n", false},
        {MatchMode::Regex, false, "Lab \\d+\nO[Kk]\n", "Lab 31\r\nOk\r\n", true},
        {MatchMode::Regex, false, "Lab \\d+\n", "Lab 3\r\nOK\r\n", false},
        {MatchMode::Regex, false, "Lab \\d+\nOK\n", "Lab x\r\nOK\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " / " + c.shown);
        const auto expected = korvel::cli::MakeExpectation("expected.txt", c.expected, c.mode, c.exactEol);
        ASSERT_TRUE(expected);
        EXPECT_EQ(korvel::cli::Matches(expected.value(), c.shown), c.matches);
        EXPECT_EQ(korvel::cli::FirstDifference(expected.value(), c.shown).empty(), c.matches);
    }
}

TEST_F(Teacher, RunGivesExitStatusDiffAndJsonVerdict) {
    const fs::path wrong = dir_.Path() / "wrong.txt";
    std::ofstream(wrong, std::ios::binary) << "Lab 3\nKO\n";
    const Outcome mismatch = Cli("run '" + (kFixtures / "right.hex").string() + "' --simulator --seconds 1 --expect '" +
                                 wrong.string() + "'");
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_NE(mismatch.err.find("--- ожидалось: " + wrong.string() + "\n+++ получено от программы\n"),
              std::string::npos)
        << mismatch.err;
    EXPECT_NE(mismatch.err.find("-KO\n+OK\n"), std::string::npos) << mismatch.err;
    EXPECT_NE(mismatch.err.find("строка 2: ожидалось «KO», получено «OK»"), std::string::npos);

    const Outcome missing = Cli("run '" + (kFixtures / "right.hex").string() + "' --simulator --seconds 1 --expect '" +
                                (dir_.Path() / "none.txt").string() + "'");
    EXPECT_EQ(missing.status, 2) << missing.err;

    // --until-match ends the run as soon as the text is there, long before
    // --seconds; the verdict is the JSON's last object.
    const Outcome early = Cli("run '" + (kFixtures / "right.hex").string() +
                              "' --simulator --seconds 60 --until-match --json --expect '" + kExpected + "'");
    EXPECT_EQ(early.status, 0) << early.err;
    const std::string last = early.out.substr(early.out.rfind('\n', early.out.size() - 2) + 1);
    EXPECT_EQ(last.rfind("{\"event\":\"verdict\",\"board\":\"simulator\",\"verdict\":\"pass\"", 0), 0u) << last;
    EXPECT_NE(last.find("\"bytes\":11"), std::string::npos) << last;
    const double seconds = std::stod(last.substr(last.find("\"seconds\":") + 10));
    EXPECT_LT(seconds, 1.0);
    // --until-quiet: silence after the text ends it too, and the output is the same.
    const Outcome quiet = Cli("run '" + (kFixtures / "right.hex").string() +
                              "' --simulator --seconds 60 --until-quiet 200 --json --expect '" + kExpected + "'");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    const std::string quietLast = quiet.out.substr(quiet.out.rfind('\n', quiet.out.size() - 2) + 1);
    EXPECT_LT(std::stod(quietLast.substr(quietLast.find("\"seconds\":") + 10)), 1.0) << quietLast;
}

// A group's folder with a torn HEX, one beyond the program memory and a
// missing compiler among good programs: every program gets its verdict, in
// name order, the CSV has its columns, and nothing is written to the folder.
TEST_F(Teacher, CheckJudgesAFolderAndABadFileStopsNothing) {
    const fs::path group = Folder({"right.hex", "baud_19200.hex", "stuck_pin.hex", "stuck_pin.cdb"});
    std::ofstream(group / "a_torn.hex", std::ios::binary) << ":10000000020003\n";
    std::ofstream(group / "big.hex", std::ios::binary) << ":01F80000FF08\n:00000001FF\n";
    std::ofstream(group / "notes.txt", std::ios::binary) << "not a program\n";
    const std::set<std::string> before = Listing(group);
    const fs::path csv = dir_.Path() / "grades.csv";
    const Outcome o =
        Cli("check '" + group.string() + "' --expect '" + kExpected + "' --seconds 2 --csv '" + csv.string() + "'");
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(Listing(group), before);
    std::vector<std::string> rows;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) rows.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(rows, (std::vector<std::string>{"файл", "a_torn.hex", "baud_19200.hex", "big.hex", "right.hex",
                                              "stuck_pin.hex"}))
        << o.out;
    const std::string table = ReadFile(csv);
    EXPECT_EQ(table.rfind("file,verdict,seconds,reason\r\n", 0), 0u) << table;
    EXPECT_NE(table.find("\r\nright.hex,pass,2.00,\r\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\r\nbaud_19200.hex,fail,2.00,\"строка 1:"), std::string::npos) << table;
    EXPECT_NE(table.find("19240 бит/с"), std::string::npos) << table;
    EXPECT_NE(table.find("\r\na_torn.hex,fail,0.00,"), std::string::npos) << table;
    EXPECT_NE(table.find("\r\nbig.hex,fail,0.00,"), std::string::npos) << table;
    EXPECT_NE(table.find("stuck_pin.c:10"), std::string::npos) << table;

    // One program at a time gives the same verdicts as two at once.
    const fs::path serialCsv = dir_.Path() / "serial.csv";
    const Outcome serial = Cli("check '" + group.string() + "' --expect '" + kExpected +
                               "' --seconds 2 --jobs 1 --csv '" + serialCsv.string() + "'");
    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(ReadFile(serialCsv), table);
}

TEST_F(Teacher, CheckRefusesWhatItCannotJudgeWithOneLine) {
    const fs::path empty = dir_.Path() / "empty";
    fs::create_directories(empty);
    struct Case {
        std::string args;
        const char* says;
    };
    const Case cases[] = {
        {"check '" + empty.string() + "' --expect '" + kExpected + "'", "нет программ"},
        {"check '" + kFixtures.string() + "' --expect '" + (empty / "none.txt").string() + "'", "не прочитать"},
        {"check '" + kFixtures.string() + "'", "--expect"},
        {"check '" + (empty / "absent").string() + "' --expect '" + kExpected + "'", "не папка и не программа"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = Cli(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), o.err.find("Подробнее") != std::string::npos ? 2 : 1)
            << o.err;
    }
}

// A C source is compiled in a temporary folder; without SDCC one line says
// how to install it.
TEST_F(Teacher, CSourcesAreCompiledAwayFromTheStudentsFolder) {
    const fs::path group = Folder({"right.c", "lab.h"});
    std::ofstream(group / "broken.c", std::ios::binary) << "void main(void) { this is not C }\n";
    const Outcome without =
        Cli("run '" + (group / "right.c").string() + "' --simulator --seconds 1", "PATH=/nonexistent");
    EXPECT_EQ(without.status, 2);
    EXPECT_NE(without.err.find("sdcc не установлен"), std::string::npos) << without.err;
    if (std::system("command -v sdcc >/dev/null 2>&1") != 0) GTEST_SKIP() << "sdcc не установлен (apt install sdcc)";

    const std::set<std::string> before = Listing(group);
    const fs::path csv = dir_.Path() / "grades.csv";
    const Outcome o =
        Cli("check '" + group.string() + "' --expect '" + kExpected + "' --seconds 2 --csv '" + csv.string() + "'");
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(Listing(group), before);
    const std::string table = ReadFile(csv);
    EXPECT_NE(table.find("\r\nbroken.c,fail,0.00,не компилируется: broken.c:1: syntax error"), std::string::npos)
        << table;
    EXPECT_NE(table.find("\r\nright.c,pass,"), std::string::npos) << table;
    // The .cdb made in the temporary folder gives the source line.
    const Outcome stuck = Cli("run '" + (kFixtures / "ti_never_set.c").string() + "' --simulator --seconds 1");
    EXPECT_EQ(stuck.status, 0) << stuck.err;
    EXPECT_NE(stuck.err.find("lab.h:15"), std::string::npos) << stuck.err;
}

}  // namespace
