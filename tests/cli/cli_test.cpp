// korvel-cli as a user runs it: a real process, a real pseudo-terminal with a
// loader stand-in on the other side, real HEX files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader_stand_in.h"
#include "ser2net_server.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using korvel::test_support::ReadFile;
using korvel::test_support::TempDir;
using korvel::testing::LoaderStandIn;
namespace fs = std::filesystem;

std::string Hex2(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

struct Finished {
    int status = -1;
    std::string err;
    std::string out;
};

class CliTest : public ::testing::Test {
protected:
    // Starts korvel-cli; `Wait` collects it.
    pid_t Start(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
        std::vector<std::string> all = {KORVEL_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_.Path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_.Path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    Finished Wait(pid_t pid) {
        Finished run;
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        run.err = ReadFile(dir_.Path() / "err");
        run.out = ReadFile(dir_.Path() / "out");
        return run;
    }

    Finished Cli(const std::vector<std::string>& args) { return Wait(Start(args)); }

    std::string WriteFile(const std::string& name, const std::string& content) {
        const auto path = dir_.Path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // What srecord makes of the file: the flash erased to 0xFF, the file laid over it.
    std::vector<uint8_t> SrecImage(const std::string& hex) {
        const auto bin = dir_.Path() / "reference.bin";
        const std::string command = "srec_cat '" + hex + "' -intel -fill 0xFF 0x0000 0xF800 -o '" + bin.string() +
                                    "' -binary 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string bytes = ReadFile(bin);
        return {bytes.begin(), bytes.end()};
    }

    static std::string LastLine(const std::string& text) {
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
        const size_t nl = trimmed.rfind('\n');
        return nl == std::string::npos ? trimmed : trimmed.substr(nl + 1);
    }

    TempDir dir_{"korvel-cli-"};
};

TEST_F(CliTest, ProgramsThroughAPseudoTerminal) {
    // A file the way srecord writes it: an extended address record first and
    // 32-byte records, made from the SDCC-built example.
    const std::string hex = (dir_.Path() / "example32.hex").string();
    ASSERT_EQ(std::system(("srec_cat '" KORVEL_EXAMPLE_HEX "' -intel -o '" + hex +
                           "' -intel -line-length=75 2>/dev/null")
                              .c_str()),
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
    EXPECT_NE(LastLine(run.err).find("Микроконтроллер успешно прошит."), std::string::npos) << run.err;
}

TEST_F(CliTest, ExitStatuses) {
    const std::string good = KORVEL_EXAMPLE_HEX;
    const std::string badChecksum = WriteFile("bad.hex", ":03000000020030CC\n:00000001FF\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "PORT" stands for the stand-in's path
        LoaderStandIn::Mode mode;
        int nakPacket;
        int status;
        const char* lastLine;      // part of the last line on standard error
        bool boardTouched;
    };
    const Case cases[] = {
        {"success", {"flash", good, "--port", "PORT"}, LoaderStandIn::Mode::Normal, 0, 0,
         "Микроконтроллер успешно прошит.", true},
        {"silent loader", {"flash", good, "--port", "PORT"}, LoaderStandIn::Mode::Silent, 0, 1,
         "Загрузчик не отвечает (status=-2147483648): FTDEV_ERROR_TIMEOUT.", false},
        {"NAK on the third record", {"flash", good, "--port", "PORT"}, LoaderStandIn::Mode::NakOnPacket, 4, 1,
         "Неверный код ответа загрузчика (0x07) на строке 3", true},
        {"quiet failure keeps the reason", {"erase", "--port", "PORT", "--quiet"}, LoaderStandIn::Mode::NakOnPacket,
         1, 1, "Неверный код ответа загрузчика: 0x07.", true},
        {"refused file", {"flash", badChecksum, "--port", "PORT"}, LoaderStandIn::Mode::Normal, 0, 2,
         "Несоответствие контрольной суммы на строке 1", false},
        {"missing file", {"flash", "/nonexistent/x.hex", "--port", "PORT"}, LoaderStandIn::Mode::Normal, 0, 2,
         "Не получается открыть файл '/nonexistent/x.hex'.", false},
        {"no target", {"flash", good}, LoaderStandIn::Mode::Normal, 0, 2, "", false},
        {"unknown option", {"erase", "--port", "PORT", "--fast"}, LoaderStandIn::Mode::Normal, 0, 2, "", false},
        {"two boards for erase", {"erase", "--port", "PORT", "--port", "PORT"}, LoaderStandIn::Mode::Normal, 0, 2, "",
         false},
        {"--all with a board", {"flash", good, "--all", "--port", "PORT"}, LoaderStandIn::Mode::Normal, 0, 2, "",
         false},
        {"missing port", {"reset", "--port", "/dev/korvel-none"}, LoaderStandIn::Mode::Normal, 0, 1,
         "Ошибка подключения: FT_DEVICE_NOT_FOUND", false},
    };
    for (const auto& c : cases) {
        LoaderStandIn loader;
        loader.SetMode(c.mode, c.nakPacket);
        loader.Start();
        std::vector<std::string> args = c.args;
        for (auto& a : args)
            if (a == "PORT") a = loader.slavePath();
        const Finished run = Cli(args);
        loader.Stop();
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE(LastLine(run.err).find(c.lastLine), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(loader.BytesReceived() > 0, c.boardTouched) << c.name;
    }
}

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
    EXPECT_EQ(boards[1].WritePackets(), 3);
    // The table: a header, then one row per board in the order given.
    std::vector<std::string> rows;
    for (size_t at = 0, nl; (nl = run.out.find('\n', at)) != std::string::npos; at = nl + 1)
        rows.push_back(run.out.substr(at, nl - at));
    ASSERT_EQ(rows.size(), 4u) << run.out;
    EXPECT_NE(rows[0].find("Результат"), std::string::npos) << run.out;
    for (int i : {0, 2}) {
        EXPECT_EQ(rows[size_t(i) + 1].rfind(boards[i].slavePath(), 0), 0u) << run.out;
        EXPECT_NE(rows[size_t(i) + 1].find("прошита"), std::string::npos) << run.out;
    }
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
    fast.SetLineSpeed(9600);
    slow.SetLineSpeed(4800);
    std::atomic<pid_t> child{-1};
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

    EXPECT_EQ(run.status, 130) << run.err;
    // Record 3 was in flight; record 4 still goes, as after a cancel click. The
    // signal may land on another board's thread, so one more may slip through.
    EXPECT_GE(fast.WritePackets(), 4);
    EXPECT_LE(fast.WritePackets(), 5);
    EXPECT_LT(slow.WritePackets(), 21);
    EXPECT_NE(run.out.find("прервана"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("прошита"), std::string::npos) << run.out;
}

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
    EXPECT_EQ(run.err, "");
    std::map<std::string, std::map<std::string, int>> events;  // board -> event -> count
    std::map<std::string, QJsonObject> results;
    int lastPercent = -1;
    const QStringList lines = QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_TRUE(doc.isObject()) << line.toStdString();
        const QJsonObject o = doc.object();
        const std::string board = o["board"].toString().toStdString();
        const std::string event = o["event"].toString().toStdString();
        ++events[board][event];
        if (event == "result") results[board] = o;
        if (event == "progress" && board == good.slavePath()) {
            EXPECT_GT(o["percent"].toInt(), lastPercent);
            lastPercent = o["percent"].toInt();
        }
    }
    EXPECT_EQ(lastPercent, 100);
    for (const auto* b : {&good, &failing}) {
        EXPECT_GE(events[b->slavePath()]["log"], 4) << run.out;
        EXPECT_EQ(events[b->slavePath()]["result"], 1) << run.out;
    }
    EXPECT_EQ(results[good.slavePath()]["result"].toString(), "ok");
    EXPECT_EQ(results[failing.slavePath()]["result"].toString(), "failed");
    EXPECT_EQ(results[failing.slavePath()]["message"].toString(),
              QString::fromUtf8("Неверный код ответа загрузчика (0x07) на строке 3"));
}

// One Intel HEX data record.
std::string HexRecord(unsigned address, const std::vector<uint8_t>& data) {
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF);
    std::string line = ":" + Hex2(unsigned(data.size())) + Hex2(address >> 8) + Hex2(address & 0xFF) + "00";
    for (const uint8_t b : data) {
        line += Hex2(b);
        sum += b;
    }
    return line + Hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\n";
}

TEST_F(CliTest, FlashesABoardBehindSer2net) {
    LoaderStandIn loader;
    loader.Start();
    const korvel::testing::Ser2netServer server(dir_.Path(), loader.slavePath());
    ASSERT_FALSE(server.url().empty()) << "ser2net did not start";
    // 0xFF in an address and in the data: each crosses the network doubled.
    const std::string hex = WriteFile("ff.hex", HexRecord(0x00FF, {0xFF, 0x00, 0xFF, 0x5A}) +
                                                    HexRecord(0x0300, {0x12, 0xFF, 0xFF, 0x34, 0xFF}) +
                                                    ":00000001FF\n");
    const Finished run = Cli({"flash", hex, "--port", server.url(), "--baud", "19200"});
    loader.Stop();

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(loader.Image(), SrecImage(hex));
    EXPECT_EQ(loader.WritePackets(), 2);
    // ser2net opened the line at 115200 bit/s; the host set the loader's speed.
    EXPECT_EQ(loader.FirstWriteSpeed(), 9600);
}

TEST_F(CliTest, QuietSuccessPrintsNothing) {
    LoaderStandIn loader;
    loader.Start();
    const Finished run = Cli({"flash", KORVEL_EXAMPLE_HEX, "--port", loader.slavePath(), "--quiet"});
    loader.Stop();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, CtrlCStopsAfterTheRecordInFlight) {
    LoaderStandIn loader;
    std::atomic<pid_t> child{-1};
    loader.OnWritePacket([&child](int n) {
        if (n == 3) ::kill(child.load(), SIGINT);
    });
    loader.Start();
    const pid_t pid = Start({"flash", KORVEL_EXAMPLE_HEX, "--port", loader.slavePath()});
    child.store(pid);
    const Finished run = Wait(pid);
    loader.Stop();

    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(LastLine(run.err).find("Прошивка прервана пользователем!"), std::string::npos) << run.err;
    // Record 3 was in flight when Ctrl+C came; record 4 still goes, as after a cancel click.
    EXPECT_EQ(loader.WritePackets(), 4);
}

TEST_F(CliTest, MonitorShowsWhatTheBoardSendsAsTheWindowDoes) {
    // An erased virtual board runs its stand-in firmware: a banner after each
    // reset, then an echo of every byte.
    const std::string input = WriteFile("input.txt", "AT\nЁж\n");
    const Finished text = Wait(Start({"monitor", "--simulator", "--reset"}, input));
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Korvel virtual board: 0 bytes of program flash programmed\r\nAT\nЁж\n");

    const std::string hexInput = WriteFile("hex.txt", "41 54 0a\n");
    const Finished binary = Wait(Start({"monitor", "--simulator", "--hex"}, hexInput));
    EXPECT_EQ(binary.status, 0) << binary.err;
    EXPECT_EQ(binary.out, "41 54 0a ");
}

TEST_F(CliTest, HelpAndUsage) {
    const Finished help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"list", "flash", "erase", "reset", "monitor", "--device", "--port", "--simulator",
                             "--simulator-flash", "--baud", "--hex", "--cp866", "--quiet", "--all", "--json",
                             "rfc2217://"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_EQ(Cli({}).status, 2);
    EXPECT_EQ(Cli({"dance"}).status, 2);
}

}  // namespace
