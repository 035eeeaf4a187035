// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user interface kept in memory: every menu item, panel, pane and control
// state that the window's logic sets, readable by the tests; dialogs and
// boxes answer from a script; time is simulated.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/ui.h"
#include "terminal/terminal_text_store.h"

namespace korvel::app {

class HeadlessUi : public UserInterface {
public:
    using MenuItem = MenuModel::Item;

    struct Control {
        bool enabled = true;
        bool visible = true;
    };

    enum class BoxKind { Information, Question };
    struct Box {
        BoxKind kind;
        std::string caption;
        std::string text;
    };

    struct Query {
        std::string caption;
        std::string prompt;
        std::string initial;
    };

    // Builds the form's menus, panels and controls in their initial state.
    HeadlessUi();

    // --- What the logic has made of the window.
    const MenuItem& Menu(Cid item) const { return menus_.Get(item); }
    bool HasMenu(Cid item) const { return menus_.Has(item); }
    std::vector<std::string> ChildCaptions(Cid parent) const { return menus_.ChildCaptions(parent); }
    const std::string& Panel(int panel) const { return panels_.at(static_cast<size_t>(panel)); }
    const std::vector<std::string>& LogLines() const { return log_; }
    const Control& ControlState(Cid control) const { return controls_.at(control); }
    bool TimerRunning() const { return timerRunning_; }
    int ProgressMaximum() const { return progressMaximum_; }
    int ProgressPosition() const { return progressPosition_; }
    int StatusBarRepaints() const { return statusRepaints_; }
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<Query>& Queries() const { return queries_; }
    const std::vector<Cid>& FileDialogsRun() const { return fileDialogs_; }
    int SleptMilliseconds() const { return slept_; }
    // What the logic asked the system to open, in order.
    const std::vector<std::string>& DocumentsOpened() const { return documentsOpened_; }
    // The controls the virtual board's panel shows; null while it is closed.
    const std::shared_ptr<sim::SimControls>& SimulatorPanel() const { return simulatorPanel_; }
    // The debugger panel's model; null while the panel is closed.
    DebugPanelModel* DebuggerPanel() const { return debuggerPanel_; }
    // The user closes the debugger panel.
    void CloseDebuggerPanelByHand();

    // --- The user's side.
    // Answers, consumed in order; an empty queue answers No / Cancel.
    std::deque<bool> questionAnswers;
    std::deque<std::optional<std::string>> queryAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    // Runs during ProcessMessages, standing for the events waiting then.
    std::function<void()> onProcessMessages;
    // Runs for RequestClose; the headless window puts its close query here.
    std::function<void()> onRequestClose;
    // Receives each log line as it is appended (a test can watch them).
    std::function<void(const std::string&)> onLogLine;
    // The simulated clock; Sleep advances it.
    std::chrono::system_clock::time_point clock;
    // Runs during Sleep once the clock has moved: a simulated board's clock
    // can follow it, or a benchmark can really wait.
    std::function<void(int milliseconds)> onSleep;
    std::string timeSeparator = ":";
    // The system's answer to OpenDocument.
    bool documentOpens = true;

    // --- UserInterface.
    MenuModel& Menus() override { return menus_; }
    const MenuModel& Menus() const override { return menus_; }
    void SetPanelText(int panel, std::string_view text) override;
    void RepaintStatusBar() override { ++statusRepaints_; }
    void AppendLogLine(std::string_view line) override;
    std::string TerminalText() const override { return terminal_; }
    std::vector<std::u16string_view> TerminalPieces() const override;
    void AppendTerminalText(std::string_view text, bool scrollToEnd) override;
    void ClearTerminal() override {
        terminal_.clear();
        terminalStore_.Clear();
    }
    bool ControlEnabled(Cid control) const override { return controls_.at(control).enabled; }
    void SetControlEnabled(Cid control, bool enabled) override { controls_.at(control).enabled = enabled; }
    bool ControlVisible(Cid control) const override { return controls_.at(control).visible; }
    void SetControlVisible(Cid control, bool visible) override { controls_.at(control).visible = visible; }
    std::string EditText() const override { return edit_; }
    // Also the user's typing.
    void SetEditText(std::string_view text) override { edit_ = text; }
    void ClearEdit() override { edit_.clear(); }
    void SetProgressMaximum(int maximum) override { progressMaximum_ = maximum; }
    void SetProgressPosition(int position) override { progressPosition_ = position; }
    void StartTimer() override { timerRunning_ = true; }
    void StopTimer() override { timerRunning_ = false; }
    void InformationBox(std::string_view caption, std::string_view text) override;
    bool QuestionBox(std::string_view caption, std::string_view text) override;
    std::optional<std::string> RunFileDialog(Cid dialog) override;
    std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                          std::string_view initial) override;
    void ShowSimulatorPanel(std::shared_ptr<sim::SimControls> controls) override;
    void CloseSimulatorPanel() override;
    void ShowDebuggerPanel(DebugPanelModel& model, std::function<void()> closed) override;
    void CloseDebuggerPanel() override;
    bool OpenDocument(const std::string& path) override {
        documentsOpened_.push_back(path);
        return documentOpens;
    }
    void RequestClose() override;
    void ProcessMessages() override;
    std::chrono::system_clock::time_point Now() const override { return clock; }
    std::string TimeSeparator() const override { return timeSeparator; }
    void Sleep(int milliseconds) override;

    // The last auto-scrolled append, for the terminal's tests.
    bool LastAppendScrolled() const { return lastAppendScrolled_; }

private:
    MenuModel menus_;
    std::vector<std::string> panels_;
    std::vector<std::string> log_;
    std::string terminal_;
    korvel::terminal::TextStore terminalStore_;  // terminal_ as UTF-16, for TerminalPieces
    bool lastAppendScrolled_ = false;
    std::map<Cid, Control> controls_;
    std::string edit_;
    int progressMaximum_ = 100;
    int progressPosition_ = 0;
    bool timerRunning_ = false;
    int statusRepaints_ = 0;
    std::vector<Box> boxes_;
    std::vector<Query> queries_;
    std::vector<Cid> fileDialogs_;
    std::vector<std::string> documentsOpened_;
    int slept_ = 0;
    std::shared_ptr<sim::SimControls> simulatorPanel_;
    DebugPanelModel* debuggerPanel_ = nullptr;
    std::function<void()> debuggerClosed_;
};

}  // namespace korvel::app
