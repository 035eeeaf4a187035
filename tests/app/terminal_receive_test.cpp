// SPDX-License-Identifier: GPL-3.0-or-later
// What the board sends, as the terminal pane shows it: rendering by the
// terminal menu's marks, ticks that take everything waiting, failures that show
// nothing, and a burst at the bridge's top speed that loses nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/app/terminal_fixtures.h"

namespace korvel::app::testing {
namespace {

struct RenderCase {
    const char* name;
    bool binary;
    bool cp866;
    std::vector<std::string> chunks;  // one tick each
    std::string shown;                // UTF-8
};

class TerminalRendering : public TerminalWithBoard, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(TerminalRendering, ShowsEachChunkByTheMarks) {
    const RenderCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ChooseMarks(window, c.binary, c.cp866));
    for (const std::string& chunk : c.chunks) Receive(chunk);
    EXPECT_EQ(ui.TerminalText(), c.shown);
    EXPECT_EQ(board->Pending(), 0u);
    EXPECT_TRUE(NewLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRendering,
    ::testing::Values(RenderCase{"TextKeepsControlBytes", false, false, {"OK\r\n", "\t\x1b[1m"}, "OK\r\n\t\x1b[1m"},
                      RenderCase{"TextCp1251", false, false, {Bytes({0xC0, 0xFF, 0xB3, 0xA8})}, "АяіЁ"},
                      RenderCase{"TextCp866", false, true, {Bytes({0x8F, 0xE0, 0xF0, 0xB3, 0xA0})}, "Прріа"},
                      RenderCase{"BinaryHexGroups", true, false, {Bytes({0x00, 0x7F, 0xFF}), "A"}, "00 7f ff 41 "},
                      RenderCase{"BinaryIgnoresCp866", true, true, {Bytes({0x00, 0x7F, 0xFF, 0x8F})}, "00 7f ff 8f "},
                      RenderCase{"TextStopsAtNulThenGoesOn", false, false, {std::string("AB\0CD", 5), "EF"}, "ABEF"},
                      RenderCase{"TextNulFirstShowsNothing", false, false, {std::string("\0XY", 3)}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalWithBoard, SwitchingMarksLeavesTheTextShownAlone) {
    Receive(Bytes({'H', 'i', 0x8F}));
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeBinary));
    Receive("Hi");
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalModeText));
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalCharsetCP8661));
    Receive(Bytes({0x8F}));
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalCharsetCP2511));
    Receive(Bytes({0x8F}));
    EXPECT_EQ(ui.TerminalText(), "HiЏ48 69 ПЏ");
}

TEST_F(TerminalWithBoard, OneTickTakesEverythingWaitingInOrder) {
    std::string sent;
    for (int i = 0; i < 300; ++i) sent += static_cast<char>('!' + i % 90);
    Receive(sent);
    EXPECT_EQ(ui.TerminalText(), sent);
    EXPECT_EQ(board->Pending(), 0u);

    // A tick with nothing waiting changes nothing.
    window.Tick();
    EXPECT_EQ(ui.TerminalText(), sent);
}

TEST_F(TerminalWithBoard, NulHidesOnlyTheRestOfItsHundredAndTwentyBytes) {
    // Read 120 bytes at a time, as the terminal always did, a NUL never hides
    // more than the rest of those 120.
    std::string sent(300, 'x');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    sent[100] = '\0';
    Receive(sent);
    EXPECT_EQ(ui.TerminalText(), sent.substr(0, 100) + sent.substr(120));
}

TEST_F(TerminalWithBoard, BacklogBeyondOneTicksShareFollowsOnTheNextTicks) {
    // A megabyte already waiting: the window gets control back between ticks,
    // the queue keeps the rest, nothing is lost or reordered.
    std::string sent(1 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('A' + (i * 7) % 26);
    board->Feed(sent);
    window.Tick();
    const size_t first = ui.TerminalText().size();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, sent.size());
    EXPECT_EQ(first + board->Pending(), sent.size());
    for (int tick = 0; tick < 100 && board->Pending() > 0; ++tick) window.Tick();
    const std::string shown = ui.TerminalText();
    EXPECT_EQ(shown.size(), sent.size());
    EXPECT_TRUE(shown == sent) << "bytes out of order";
}

TEST_F(TerminalWithBoard, FailedPollOrReadShowsNothingAndSaysNothing) {
    // Failures other than an I/O error (a gone device) leave the next tick to try.
    board->Feed("late");
    board->FailCall(Op::GetQueueStatus, FT_OTHER_ERROR);
    window.Tick();
    board->FailCall(Op::GetQueueStatus, FT_OK);
    board->FailCall(Op::Read, FT_INSUFFICIENT_RESOURCES);
    window.Tick();
    EXPECT_EQ(ui.TerminalText(), "");
    EXPECT_TRUE(NewLog().empty());
    EXPECT_EQ(board->Count(Op::Read), 1u);  // no second attempt within the tick

    board->FailCall(Op::Read, FT_OK);
    window.Tick();
    EXPECT_EQ(ui.TerminalText(), "late");
}

TEST_F(TerminalWithBoard, AutoScrollFollowsItsMark) {
    Receive("a");
    EXPECT_TRUE(ui.LastAppendScrolled());
    ASSERT_TRUE(window.Choose(Cid::MenuItemTerminalAutoScroll));
    ASSERT_FALSE(ui.MenuChecked(Cid::MenuItemTerminalAutoScroll));
    Receive("b");
    EXPECT_FALSE(ui.LastAppendScrolled());
    EXPECT_EQ(ui.TerminalText(), "ab");
}

TEST_F(TerminalWithBoard, TickWithoutDeviceEndsAtOnce) {
    board->Feed("stale");
    ASSERT_TRUE(window.Choose(Cid::MenuItemConnectionDisconnect));
    EXPECT_FALSE(ui.TimerRunning());
    board->ClearCalls();
    window.Form().TimerQueueReaderTimer(Cid::TimerQueueReader);  // a tick already on its way
    EXPECT_EQ(ui.TerminalText(), "");
    EXPECT_TRUE(board->Calls().empty());
}

class TerminalFromSimulatedBoard : public TerminalWithSimulatedBoard {};

TEST_F(TerminalFromSimulatedBoard, BurstAtTopSpeedLosesNothing) {
    // The firmware sends "0123456789" back to back at 3 Mbit/s, about 300 kB/s,
    // while the window ticks every 20 ms: far more than one 120-byte read a
    // tick could drain before the bridge's 64 KiB receive queue overflows.
    Connect(3'000'000);
    korvel::sim::BoardFaults faults;
    faults.chatteringFirmware = true;
    sim->SetFaults(faults);
    constexpr size_t kMegabyte = 1 << 20;
    for (int tick = 0; tick < 1000 && ui.TerminalText().size() < kMegabyte; ++tick) {
        sim->AdvanceBy(std::chrono::milliseconds(20));
        window.Tick();
    }
    const std::string text = ui.TerminalText();
    ASSERT_GE(text.size(), kMegabyte);
    EXPECT_EQ(sim->LostBytes(), 0u);
    size_t breaks = 0;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] != static_cast<char>('0' + (text[i - 1] - '0' + 1) % 10)) ++breaks;
    EXPECT_EQ(breaks, 0u) << "bytes missing or out of order";
    EXPECT_TRUE(text.find_first_not_of("0123456789") == std::string::npos);
}

}  // namespace
}  // namespace korvel::app::testing
