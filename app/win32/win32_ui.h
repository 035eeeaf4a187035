// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UserInterface over the window's Win32 controls.
#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/logic/ui.h"

namespace korvel::app::win32 {

class DebugPanel;
class FocusOrder;
class SimPanel;
class TerminalPane;

struct Win32Widgets {
    HWND window = nullptr;
    MenuModel* menus = nullptr;
    HWND statusBar = nullptr;
    HWND log = nullptr;
    TerminalPane* terminal = nullptr;
    HWND edit = nullptr;
    HWND progress = nullptr;
    // The controls that the logic enables, shows and hides.
    std::map<Cid, HWND> controls;
    // Kept across dialogs and the disabling of the focused control.
    FocusOrder* focus = nullptr;
    // One pass of the window's own message handling: true when `message` was
    // taken (a shortcut key, dialog navigation).
    std::function<bool(MSG& message)> preTranslate;
};

inline constexpr UINT_PTR kReceiveTimerId = 1;
// The input query's dialog resource and its controls.
inline constexpr int kInputQueryDialog = 100;
inline constexpr int kInputQueryPrompt = 101;
inline constexpr int kInputQueryEdit = 102;

class Win32Ui final : public UserInterface {
public:
    explicit Win32Ui(Win32Widgets widgets);
    ~Win32Ui() override;

    MenuModel& Menus() override { return *w_.menus; }
    const MenuModel& Menus() const override { return *w_.menus; }
    void SetPanelText(int panel, std::string_view text) override;
    void RepaintStatusBar() override;
    void AppendLogLine(std::string_view line) override;
    std::string TerminalText() const override;
    std::vector<std::u16string_view> TerminalPieces() const override;
    void AppendTerminalText(std::string_view text, bool scrollToEnd) override;
    void ClearTerminal() override;
    bool ControlEnabled(Cid control) const override;
    void SetControlEnabled(Cid control, bool enabled) override;
    bool ControlVisible(Cid control) const override;
    void SetControlVisible(Cid control, bool visible) override;
    std::string EditText() const override;
    void SetEditText(std::string_view text) override;
    void ClearEdit() override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void StartTimer() override;
    void StopTimer() override;
    void InformationBox(std::string_view caption, std::string_view text) override;
    bool QuestionBox(std::string_view caption, std::string_view text) override;
    std::optional<std::string> RunFileDialog(Cid dialog) override;
    std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                          std::string_view initial) override;
    void ShowSimulatorPanel(std::shared_ptr<sim::SimControls> controls) override;
    void CloseSimulatorPanel() override;
    void ShowDebuggerPanel(DebugPanelModel& model, std::function<void()> closed) override;
    void CloseDebuggerPanel() override;
    bool OpenDocument(const std::string& path) override { return openDocument_(path); }
    // Puts `opener` in ShellOpen's place: a test records the call instead of
    // starting a browser.
    void SetDocumentOpener(std::function<bool(const std::string& path)> opener) { openDocument_ = std::move(opener); }
    void RequestClose() override;
    void ProcessMessages() override;
    std::chrono::system_clock::time_point Now() const override;
    std::string TimeSeparator() const override { return timeSeparator_; }
    void Sleep(int milliseconds) override;

    bool TimerRunning() const { return timerRunning_; }
    // An erase or a programming run is going on (its progress bar shows).
    bool OperationRunning() const;
    SimPanel* Panel() const { return panel_.get(); }
    DebugPanel* Debugger() const { return debugPanel_.get(); }

private:
    HWND Control(Cid control) const { return w_.controls.at(control); }
    void ShowProgress();

    Win32Widgets w_;
    std::string timeSeparator_;
    int progressMaximum_ = 100;
    int progressPosition_ = 0;
    bool timerRunning_ = false;
    std::unique_ptr<SimPanel> panel_;
    std::unique_ptr<DebugPanel> debugPanel_;
    std::function<bool(const std::string& path)> openDocument_;
};

// Opens `path` (UTF-8) as the system's shell would on a double click.
bool ShellOpen(HWND owner, const std::string& path);

// The user's time separator, as the system's regional settings give it.
std::string UserTimeSeparator();

}  // namespace korvel::app::win32
