// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/headless/headless_ui.h"

#include <ctime>

#include "app/logic/Korvel2_form.h"
#include "text/utf8.h"

namespace korvel::app {
namespace {

// 2015-03-07 14:05:09.042 local time: any fixed moment will do.
std::chrono::system_clock::time_point StartOfRun() {
    std::tm t{};
    t.tm_year = 2015 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(42);
}

}  // namespace

HeadlessUi::HeadlessUi() : clock(StartOfRun()) {
    for (const PanelForm& panel : StatusPanelsForm()) panels_.emplace_back(panel.text);
    for (const ControlForm& control : ControlsForm()) controls_[control.id] = {control.enabled, control.visible};
}

void HeadlessUi::SetPanelText(int panel, std::string_view text) { panels_.at(static_cast<size_t>(panel)) = text; }

void HeadlessUi::AppendLogLine(std::string_view line) {
    log_.emplace_back(line);
    if (onLogLine) onLogLine(log_.back());
}

std::vector<std::u16string_view> HeadlessUi::TerminalPieces() const {
    std::vector<std::u16string_view> pieces;
    terminalStore_.ForEachChunk([&](std::u16string_view piece) { pieces.push_back(piece); });
    return pieces;
}

void HeadlessUi::AppendTerminalText(std::string_view text, bool scrollToEnd) {
    terminal_.append(text);
    // The same text as UTF-16, as the real pane keeps it, for TerminalPieces.
    std::u16string units;
    units.reserve(text.size());
    for (std::string_view rest = text; !rest.empty();) {
        const text::Utf8Char c = text::DecodeUtf8(rest);
        const uint32_t cp = c.valid ? c.codePoint : 0xFFFD;
        if (cp < 0x10000) {
            units += static_cast<char16_t>(cp);
        } else {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        rest.remove_prefix(c.length);
    }
    terminalStore_.Append(units);
    lastAppendScrolled_ = scrollToEnd;
}

void HeadlessUi::InformationBox(std::string_view caption, std::string_view text) {
    boxes_.push_back({BoxKind::Information, std::string(caption), std::string(text)});
}

bool HeadlessUi::QuestionBox(std::string_view caption, std::string_view text) {
    boxes_.push_back({BoxKind::Question, std::string(caption), std::string(text)});
    if (questionAnswers.empty()) return false;
    const bool yes = questionAnswers.front();
    questionAnswers.pop_front();
    return yes;
}

std::optional<std::string> HeadlessUi::RunFileDialog(Cid dialog) {
    fileDialogs_.push_back(dialog);
    if (fileAnswers.empty()) return std::nullopt;
    auto answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    return answer;
}

std::optional<std::string> HeadlessUi::InputQuery(std::string_view caption, std::string_view prompt,
                                                  std::string_view initial) {
    queries_.push_back({std::string(caption), std::string(prompt), std::string(initial)});
    if (queryAnswers.empty()) return std::nullopt;
    auto answer = std::move(queryAnswers.front());
    queryAnswers.pop_front();
    return answer;
}

void HeadlessUi::ShowSimulatorPanel(std::shared_ptr<sim::SimControls> controls) {
    simulatorPanel_ = std::move(controls);
}

void HeadlessUi::CloseSimulatorPanel() { simulatorPanel_.reset(); }

void HeadlessUi::ShowDebuggerPanel(DebugPanelModel& model, std::function<void()> closed) {
    debuggerPanel_ = &model;
    debuggerClosed_ = std::move(closed);
}

void HeadlessUi::CloseDebuggerPanel() {
    debuggerPanel_ = nullptr;
    debuggerClosed_ = nullptr;
}

void HeadlessUi::CloseDebuggerPanelByHand() {
    const auto closed = std::move(debuggerClosed_);
    CloseDebuggerPanel();
    if (closed) closed();
}

void HeadlessUi::RequestClose() {
    if (onRequestClose) onRequestClose();
}

void HeadlessUi::ProcessMessages() {
    if (onProcessMessages) onProcessMessages();
}

void HeadlessUi::Sleep(int milliseconds) {
    slept_ += milliseconds;
    clock += std::chrono::milliseconds(milliseconds);
    if (onSleep) onSleep(milliseconds);
}

}  // namespace korvel::app
