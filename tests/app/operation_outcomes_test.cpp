// SPDX-License-Identifier: GPL-3.0-or-later
// How an erase or a programming run ends, for each fault the board can show,
// and the user's stop requests during a run.
#include <gtest/gtest.h>

#include "tests/app/simulated_board_window.h"

namespace korvel::app::testing {
namespace {

constexpr const char* kKept = "(прежний текст)";
constexpr const char* kStopped = "Прошивка прервана";
constexpr int32_t kUserSpeed = 115200;
// The first line only sets the address base: the records stand on lines 2 to 4.
const std::string kThreeRecords = HexLine(0, {0x00, 0x00}, 0x04) + RecordsFile(3);

void SetFaults(SimulatedBoardWindow& t, const std::function<void(sim::BoardFaults&)>& fill) {
    sim::BoardFaults faults;
    fill(faults);
    t.board->SetFaults(faults);
}
// Another reply, or none, to loader packet `packet` (the erase is packet 1).
void Reply(SimulatedBoardWindow& t, uint32_t packet, std::optional<uint8_t> reply) {
    SetFaults(t, [&](sim::BoardFaults& f) { f.replies.push_back({packet, reply}); });
}
// The device goes away when the log reaches `message`.
void UnplugAt(SimulatedBoardWindow& t, const std::string& message) {
    t.ui.onLogLine = [&t, message](const std::string& line) {
        if (line.ends_with(message)) t.board->Unplug();
    };
}
// The user acts during message pass `pass`.
void AtPass(SimulatedBoardWindow& t, int pass, std::function<void()> action) {
    t.onPass = [pass, action](int now) {
        if (now == pass) action();
    };
}

enum class Command { Erase, Flash };

struct OutcomeCase {
    const char* name;
    Command command;
    std::function<void(SimulatedBoardWindow&)> arrange;
    std::string message;  // the last log line
    std::string panel;    // panel 2 afterwards
    bool reset;           // the chip restarted into its program
    size_t writes;        // write packets the loader took
};

const std::string kTimeout = " (status=-2147483648): FTDEV_ERROR_TIMEOUT.";
const std::string kGone = " (status=4): FT_IO_ERROR.";

std::vector<OutcomeCase> Cases() {
    const auto silentLoader = [](SimulatedBoardWindow& t) {
        SetFaults(t, [](sim::BoardFaults& f) { f.silentLoader = true; });
    };
    return {
        {"erase, loader silent", Command::Erase, silentLoader, "Загрузчик не отвечает" + kTimeout, kKept, false, 0},
        {"erase, sign-on of 24 bytes", Command::Erase,
         [](SimulatedBoardWindow& t) { SetFaults(t, [](sim::BoardFaults& f) { f.identificationLength = 24; }); },
         "Загрузчик не отвечает" + kTimeout, kKept, false, 0},
        {"erase, packet not written", Command::Erase,
         [](SimulatedBoardWindow& t) { UnplugAt(t, "Начинаем стирание..."); },
         "Ошибка отправки команды стирания" + kGone, kKept, false, 0},
        {"erase, no reply", Command::Erase, [](SimulatedBoardWindow& t) { Reply(t, 1, std::nullopt); },
         "Загрузчик не отвечает на команду стирания" + kTimeout, kKept, false, 0},
        {"erase, reply other than ACK", Command::Erase, [](SimulatedBoardWindow& t) { Reply(t, 1, 0x07); },
         "Неверный код ответа загрузчика: 0x07.", kKept, false, 0},
        {"erase succeeds", Command::Erase, [](SimulatedBoardWindow&) {}, "FLASH память успешно очищена.", kKept, true,
         0},

        {"programming, loader silent", Command::Flash, silentLoader, "Загрузчик не отвечает" + kTimeout, kKept, false,
         0},
        {"programming, erase refused", Command::Flash, [](SimulatedBoardWindow& t) { Reply(t, 1, 0x15); },
         "Неверный код ответа загрузчика: 0x15.", kKept, false, 0},
        {"programming, write packet not sent", Command::Flash,
         [](SimulatedBoardWindow& t) { AtPass(t, 1, [&t] { t.board->Unplug(); }); },
         "Ошибка отправки команды записи" + kGone, kStopped, false, 1},
        {"programming, no reply to a write", Command::Flash, [](SimulatedBoardWindow& t) { Reply(t, 3, std::nullopt); },
         "Загрузчик не отвечает на команду записи" + kTimeout, kStopped, false, 1},
        // The second record stands on the file's third line.
        {"programming, write refused", Command::Flash, [](SimulatedBoardWindow& t) { Reply(t, 3, 0x07); },
         "Неверный код ответа загрузчика (0x07) на строке 3", kStopped, false, 1},
        {"programming, stop requested", Command::Flash,
         [](SimulatedBoardWindow& t) {
             AtPass(t, 1, [&t] { EXPECT_TRUE(t.window.Click(Cid::ButtonCancelFlashing)); });
         },
         "Прошивка прервана пользователем!", kStopped, false, 2},
        {"programming succeeds", Command::Flash, [](SimulatedBoardWindow&) {}, kTimeTakenNormal, "", true, 3},
    };
}

TEST(OperationOutcomes, EachFaultEndsWithItsLineAndAnUnlockedWindow) {
    for (const OutcomeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        SimulatedBoardWindow t;
        t.Connect(Cid::N1152001);
        // Failures before the writing leave panel 2 as it was.
        t.ui.SetPanelText(2, kKept);
        c.arrange(t);

        if (c.command == Command::Erase)
            t.Erase();
        else
            t.Flash(t.WriteHexFile(kThreeRecords));

        EXPECT_EQ(t.LastMessage(), c.message);
        EXPECT_EQ(t.ui.Panel(2), c.panel);
        t.ExpectUnlocked(kUserSpeed);
        EXPECT_EQ(t.Count(BoardEventKind::ProgramStarted), c.reset ? 1u : 0u);
        // Download mode was entered in every case.
        EXPECT_EQ(t.Count(BoardEventKind::LoaderStarted), 1u);
        // Acknowledged writes; a write the loader took without answering is not counted.
        size_t acknowledged = 0;
        for (const auto& packet : t.WritePackets()) acknowledged += packet.reply == 0x06;
        EXPECT_EQ(acknowledged, c.writes);
    }
}

// What the user does during one message pass of a ten-record run, and how
// the run ends.
struct StopCase {
    const char* name;
    int pass;  // 0: the pass before download mode; k: the pass after record k
    enum Action { Cancel, CloseYes, CloseNo } action;
    size_t writes;
    bool stopped;
};

TEST(StopRequests, TakeEffectAfterTheNextRecord) {
    const StopCase cases[] = {
        {"cancel while record 3 is in flight", 3, StopCase::Cancel, 4, true},
        {"close confirmed during the writing", 3, StopCase::CloseYes, 4, true},
        {"close declined", 3, StopCase::CloseNo, 10, false},
        {"cancel before download mode", 0, StopCase::Cancel, 10, false},
        {"close confirmed before download mode", 0, StopCase::CloseYes, 10, false},
        {"cancel after the last record", 10, StopCase::Cancel, 10, false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoardWindow t;
        t.Connect();
        AtPass(t, c.pass, [&] {
            if (c.action == StopCase::Cancel) {
                EXPECT_TRUE(t.window.Click(Cid::ButtonCancelFlashing));
                return;
            }
            t.ui.questionAnswers.push_back(c.action == StopCase::CloseYes);
            EXPECT_EQ(t.window.Close(), c.action == StopCase::CloseYes);
        });
        t.Flash(t.WriteHexFile(RecordsFile(10)));

        EXPECT_EQ(t.WritePackets().size(), c.writes);
        EXPECT_EQ(t.LastMessage(), c.stopped ? "Прошивка прервана пользователем!" : kTimeTakenNormal);
        EXPECT_EQ(t.ui.Panel(2), c.stopped ? kStopped : "");
        EXPECT_EQ(t.ui.ProgressPosition(), int(c.writes) + 1);
        EXPECT_EQ(t.Count(BoardEventKind::ProgramStarted), c.stopped ? 0u : 1u);
        EXPECT_EQ(t.window.Closed(), c.action == StopCase::CloseYes);
        if (c.action != StopCase::Cancel) {
            ASSERT_EQ(t.ui.Boxes().size(), 1u);
            EXPECT_EQ(t.ui.Boxes()[0].caption, "Внимание!");
            EXPECT_EQ(t.ui.Boxes()[0].text, "Завершение работы программы прервёт прошивку контроллера. Продолжить?");
        }
        // A stop clears the request; one made after the last record stays.
        EXPECT_EQ(t.form.AbortRequested, c.pass == 10);
    }
}

TEST(StopRequests, AnEarlierCancelDoesNotStopTheNextProgramming) {
    SimulatedBoardWindow t;
    t.Connect();
    const std::string file = t.WriteHexFile(RecordsFile(10));
    const auto cancel = [&t] { EXPECT_TRUE(t.window.Click(Cid::ButtonCancelFlashing)); };

    // A click during an erase: the erase never looks at it.
    AtPass(t, 0, cancel);
    t.Erase();
    EXPECT_EQ(t.LastMessage(), "FLASH память успешно очищена.");
    EXPECT_EQ(t.Count(BoardEventKind::ProgramStarted), 1u);

    // A click after the last record: the run succeeds and the request stays.
    AtPass(t, 10, cancel);
    t.Flash(file);
    EXPECT_EQ(t.LastMessage(), kTimeTakenNormal);
    ASSERT_TRUE(t.form.AbortRequested);

    t.onPass = nullptr;
    t.board->ClearEvents();
    t.Flash(file);
    EXPECT_EQ(t.LastMessage(), kTimeTakenNormal);
    EXPECT_EQ(t.WritePackets().size(), 10u);
    EXPECT_FALSE(t.form.AbortRequested);
}

}  // namespace
}  // namespace korvel::app::testing
