// Programming the simulated board through the window: a real SDCC-built
// firmware, the progress display, the refusals of the reading phase and a
// firmware that chatters before the reset.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <regex>

#include "tests/app/simulated_board_window.h"

namespace korvel::app::testing {
namespace {

// The program memory srecord's converter makes of a HEX file, unused bytes erased.
std::vector<uint8_t> ProgramImageBySrecCat(const std::string& hexPath) {
#ifdef KORVEL_SREC_CAT_IMAGE
    // Cross-built: srec_cat ran on the build machine over the example.
    if (hexPath == KORVEL_EXAMPLE_HEX) {
        std::ifstream made(KORVEL_SREC_CAT_IMAGE, std::ios::binary);
        return {std::istreambuf_iterator<char>(made), {}};
    }
#endif
    const auto out = std::filesystem::temp_directory_path() / text::Format("korvel-ops-%d.bin", int(::getpid()));
    const std::string command = text::Format("srec_cat '%s' -intel -fill 0xFF 0x0000 0x%X -o '%s' -binary",
                                             hexPath.c_str(), sim::Flash::kProgramSize, out.string().c_str());
    EXPECT_EQ(std::system(command.c_str()), 0) << "srec_cat (srecord) is installed by scripts/setup.sh";
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(out);
    return image;
}

class Programming : public WindowWithSimulatedBoard {};

TEST_F(Programming, RealFirmwareLandsInFlashAndStartsAfterTheReset) {
    // At the user's 9600 the speed is still set back after the run, and the
    // firmware's own 9600 bit/s output is readable.
    Connect(Cid::N96001);
    Flash(KORVEL_EXAMPLE_HEX);

    const auto reference = ProgramImageBySrecCat(KORVEL_EXAMPLE_HEX);
    ASSERT_EQ(reference.size(), sim::Flash::kProgramSize);
    const auto flash = board->GetFlash().Program();
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), reference.begin(), reference.end()));

    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Ожидаем ответ загрузчика...",
                              "Ответ загрузчика: ADI 842   V216",
                              "Начинаем стирание...",
                              "FLASH память успешно очищена.",
                              "Начинаем прошивку...",
                              "Микроконтроллер успешно прошит.",
                          }));
    // One W packet for each data line of the file, in file order.
    std::ifstream hex(KORVEL_EXAMPLE_HEX);
    std::vector<uint32_t> fileAddresses;
    for (std::string line; std::getline(hex, line);)
        if (line.size() > 9 && line.compare(7, 2, "00") == 0)
            fileAddresses.push_back(std::stoul(line.substr(3, 4), nullptr, 16));
    std::vector<uint32_t> written;
    for (const auto& packet : WritePackets()) written.push_back(packet.address);
    EXPECT_EQ(written, fileAddresses);

    ExpectUnlocked(9600);
    EXPECT_EQ(board->EventsOf(BoardEventKind::BaudRate).size(), 2u);  // 9600 for the loader, 9600 back
    ASSERT_EQ(Count(BoardEventKind::ProgramStarted), 1u);
    EXPECT_EQ(board->Chip(), sim::ChipState::Program);

    // What the new program prints reaches the terminal through the receive timer.
    board->AdvanceBy(std::chrono::milliseconds(300));
    window.Tick();
    EXPECT_NE(ui.TerminalText().find("Привет! Korvel ADuC842 demo"), std::string::npos) << ui.TerminalText();
}

TEST_F(Programming, AnErasedVirtualBoardIsSaidToBeEmptyOnConnecting) {
    const std::string empty = "Виртуальный стенд: память программ пуста, программа не запущена.";
    Connect();
    const auto connected = LogMessages(ui);
    EXPECT_EQ(std::count(connected.begin(), connected.end(), empty), 1);
    board->AdvanceBy(std::chrono::milliseconds(300));
    window.Tick();
    EXPECT_EQ(ui.TerminalText(), "");  // the erased chip sends nothing

    // Once programmed, it is not.
    Flash(KORVEL_EXAMPLE_HEX);
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionDisconnect));
    ASSERT_TRUE(window.ChooseDevice(0));
    const auto reconnected = LogMessages(ui);
    EXPECT_EQ(std::count(reconnected.begin(), reconnected.end(), empty), 1);
}

TEST_F(Programming, ProgressFollowsEachAcknowledgedRecord) {
    Connect();
    // An earlier run leaves the bar at its end; the next one starts at 0.
    Flash(WriteHexFile(RecordsFile(3)));
    ASSERT_EQ(LastMessage(), "Микроконтроллер успешно прошит.");

    struct Seen {
        std::string panel;
        int position, maximum;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    onPass = [&](int pass) {
        if (pass == 0) {
            ExpectLocked();
            EXPECT_EQ(ui.ProgressPosition(), 0);
        }
        seen.push_back({ui.Panel(2), ui.ProgressPosition(), ui.ProgressMaximum()});
    };
    Flash(WriteHexFile(RecordsFile(3)));

    EXPECT_EQ(seen, (std::vector<Seen>{
                        {"", 0, 3},  // the pass after locking the window, before the erase
                        {"Прошивка... 1 из 3 (33%)", 2, 3},
                        {"Прошивка... 2 из 3 (66%)", 3, 3},
                        {"Прошивка... 3 из 3 (100%)", 4, 3},
                    }));
    EXPECT_EQ(ui.ProgressPosition(), 4);  // one above the maximum: a full bar until it hides
    EXPECT_EQ(ui.Panel(2), "");
    EXPECT_EQ(WritePackets().size(), 6u);
}

TEST_F(Programming, RefusedFilesTouchNothing) {
    const std::string data = HexLine(0x0000, {0x02, 0x00, 0x30});
    struct Case {
        const char* name;
        std::string content;  // empty: no file at the chosen path
        std::string message;  // empty: nothing logged
    };
    const Case cases[] = {
        {"no final line feed", data + ":00000001FF",
         "Плохой HEX файл: отсутствует перевод строки в конце (строка 2). Прошивка невозможна."},
        {"no colon", data + data.substr(1) + kEndOfFile,
         "Плохой HEX файл: Несоответствие INTEL HEX FORMAT на строке 2. Прошивка невозможна."},
        {"bad checksum", data + ":03001000020030BC\n" + kEndOfFile,
         "Плохой HEX файл: Несоответствие контрольной суммы на строке 2. Прошивка невозможна."},
        {"blank line", data + "\n" + data + kEndOfFile,
         "Плохой HEX файл: Несоответствие INTEL HEX FORMAT на строке 2. Прошивка невозможна."},
        {"extended address with a non-zero base", data + HexLine(0, {0x00, 0x01}, 0x04) + data + kEndOfFile,
         "Плохой HEX файл: адрес за пределами 64 КБ на строке 2. Прошивка невозможна."},
        {"file without data", kEndOfFile, "Плохой HEX файл: в файле нет данных для записи. Прошивка невозможна."},
        {"file that cannot be opened", "", "Не получается открыть файл '%s'."},
    };
    Connect(Cid::N1152001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearEvents();
        const size_t logged = Messages().size();
        std::string path = WriteHexFile(c.content);
        if (c.content.empty()) std::filesystem::remove(path);
        Flash(path);

        const auto messages = Messages();
        ASSERT_EQ(messages.size(), logged + 1);
        EXPECT_EQ(messages.back(), text::Format(c.message.c_str(), path.c_str()));
        EXPECT_EQ(passes, 0);  // never locked
        for (auto kind : {BoardEventKind::Dtr, BoardEventKind::Rts, BoardEventKind::HostByte, BoardEventKind::BaudRate,
                          BoardEventKind::Purge})
            EXPECT_EQ(Count(kind), 0u) << int(kind);
        EXPECT_EQ(board->Chip(), sim::ChipState::Program);
    }

    // Cancelling the dialog does nothing at all.
    const size_t logged = Messages().size();
    ui.fileAnswers.push_back(std::nullopt);
    ASSERT_TRUE(window.Choose(Cid::MenuItemOperationFlash));
    EXPECT_EQ(Messages().size(), logged);
    EXPECT_TRUE(board->Events().empty());
}

TEST_F(Programming, FirmwareChatteringBeforeTheResetDoesNotSpoilTheSignOn) {
    Connect();
    sim::BoardFaults faults;
    faults.chatteringFirmware = true;
    board->SetFaults(faults);
    board->AdvanceBy(std::chrono::milliseconds(200));  // the queue fills up
    uint32_t waiting = 0;
    ASSERT_EQ(board->GetQueueStatus(&waiting), sim::HostStatus::Ok);
    ASSERT_GT(waiting, 100u);

    Flash(WriteHexFile(RecordsFile(4)));
    EXPECT_EQ(Messages().at(1), "Ответ загрузчика: ADI 842   V216");
    EXPECT_EQ(LastMessage(), "Микроконтроллер успешно прошит.");
    EXPECT_EQ(WritePackets().size(), 4u);
    const auto flash = board->GetFlash().Program();
    EXPECT_EQ(flash[0x30], 0x04);
}

// The loader commands the board took, in order.
std::string Commands(const sim::Board& board) {
    std::string commands;
    for (const auto& packet : board.EventsOf(BoardEventKind::LoaderPacket)) commands += char(packet.value);
    return commands;
}

TEST_F(Programming, FastModeWritesPagesAtTheLoadersNewSpeed) {
    ASSERT_FALSE(ui.MenuChecked(Cid::MenuItemOperationFastFlash));  // as at every start
    ASSERT_TRUE(window.Choose(Cid::MenuItemOperationFastFlash));
    ASSERT_TRUE(ui.MenuChecked(Cid::MenuItemOperationFastFlash));
    Connect(Cid::N192001);
    Flash(KORVEL_EXAMPLE_HEX);

    const auto reference = ProgramImageBySrecCat(KORVEL_EXAMPLE_HEX);
    const auto flash = board->GetFlash().Program();
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), reference.begin(), reference.end()));
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Ожидаем ответ загрузчика...",
                              "Ответ загрузчика: ADI 842   V216",
                              "Начинаем стирание...",
                              "FLASH память успешно очищена.",
                              "Начинаем прошивку...",
                              "Микроконтроллер успешно прошит.",
                          }));
    // Only the pages the file writes, each once, none all 0xFF.
    size_t pages = 0;
    for (size_t page = 0; page < reference.size(); page += 256)
        pages += !std::all_of(reference.begin() + long(page), reference.begin() + long(page + 256),
                              [](uint8_t b) { return b == 0xFF; });
    EXPECT_EQ(Commands(*board), "CB" + std::string(pages, 'Q'));
    std::vector<uint32_t> speeds;
    for (const auto& event : board->EventsOf(BoardEventKind::BaudRate)) speeds.push_back(event.value);
    EXPECT_EQ(speeds, (std::vector<uint32_t>{9600, 115200, 19200}));  // the user's speed back at the end
    ExpectUnlocked(19200);
    EXPECT_EQ(Count(BoardEventKind::ProgramStarted), 1u);
}

TEST_F(Programming, FastModeStartsOverForALoaderWithoutIt) {
    ASSERT_TRUE(window.Choose(Cid::MenuItemOperationFastFlash));
    Connect();
    sim::BoardFaults faults;
    faults.loaderWithoutFastMode = true;
    board->SetFaults(faults);
    Flash(KORVEL_EXAMPLE_HEX);

    const auto reference = ProgramImageBySrecCat(KORVEL_EXAMPLE_HEX);
    const auto flash = board->GetFlash().Program();
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), reference.begin(), reference.end()));
    const std::vector<std::string> signOn = {"Ожидаем ответ загрузчика...", "Ответ загрузчика: ADI 842   V216",
                                             "Начинаем стирание...", "FLASH память успешно очищена."};
    std::vector<std::string> expected = signOn;
    expected.push_back("Быстрый режим не поддерживается загрузчиком, продолжаем на 9600 бит/с");
    expected.insert(expected.end(), signOn.begin(), signOn.end());
    expected.push_back("Начинаем прошивку...");
    expected.push_back("Микроконтроллер успешно прошит.");
    EXPECT_EQ(Messages(), expected);
    EXPECT_EQ(Count(BoardEventKind::LoaderStarted), 2u);
    const std::string commands = Commands(*board);
    EXPECT_EQ(commands.substr(0, 3), "CBC");
    EXPECT_EQ(commands.substr(3), std::string(WritePackets().size(), 'W'));
    ExpectUnlocked(9600);
}

TEST_F(Programming, FastModeShowsProgressAndStopsAfterThePageInFlight) {
    ASSERT_TRUE(window.Choose(Cid::MenuItemOperationFastFlash));
    Connect();
    const std::string file = WriteHexFile(RecordsFile(48));  // three pages
    std::vector<std::string> panels;
    onPass = [&](int pass) {
        panels.push_back(ui.Panel(2));
        if (pass == 1) {
            EXPECT_TRUE(window.Click(Cid::ButtonCancelFlashing));
        }
    };
    Flash(file);
    // The pass after page 1 takes the click; page 2 is still written, then the run stops.
    EXPECT_EQ(panels, (std::vector<std::string>{"", "Прошивка... 1 из 3 (33%)"}));
    EXPECT_EQ(LastMessage(), "Прошивка прервана пользователем!");
    EXPECT_EQ(Commands(*board), "CBQQ");
    EXPECT_EQ(ui.Panel(2), "Прошивка прервана");
    ExpectUnlocked(9600);

    // The close question asks as in the specified mode; a confirmed close stops the same way.
    board->ClearEvents();
    onPass = [&](int pass) {
        if (pass != 1) return;
        ui.questionAnswers.push_back(true);
        EXPECT_TRUE(window.Close());
    };
    Flash(file);
    EXPECT_EQ(LastMessage(), "Прошивка прервана пользователем!");
    EXPECT_EQ(Commands(*board), "CBQQ");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Завершение работы программы прервёт прошивку контроллера. Продолжить?");
    EXPECT_TRUE(window.Closed());
}

}  // namespace
}  // namespace korvel::app::testing
