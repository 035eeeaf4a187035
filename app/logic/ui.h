// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the window's logic asks of a user-interface toolkit. The Qt
// and Win32 bindings implement it with real controls; the headless binding
// keeps the same state in memory for the tests. No toolkit type appears here: text is
// UTF-8, components are named by Cid.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logic/components.h"
#include "app/logic/menu_model.h"

namespace korvel::sim {
class SimControls;
}

namespace korvel::app {

class DebugPanelModel;

struct ShiftState {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// Virtual key codes that the handlers look at.
constexpr int kKeyEnter = 13;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKeyF5 = 0x74;
constexpr int kKeyF10 = 0x79;
constexpr int kKeyF11 = 0x7A;

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // --- Menu items: the named ones and those generated at run time, kept
    // in the binding's menu model; the toolkit mirrors them.
    virtual MenuModel& Menus() = 0;
    virtual const MenuModel& Menus() const = 0;
    bool MenuEnabled(Cid item) const { return Menus().Enabled(item); }
    void SetMenuEnabled(Cid item, bool enabled) { Menus().SetEnabled(item, enabled); }
    bool MenuChecked(Cid item) const { return Menus().Checked(item); }
    // Checking a radio item unchecks the other items of its group.
    void SetMenuChecked(Cid item, bool checked) { Menus().SetChecked(item, checked); }
    std::string MenuCaption(Cid item) const { return Menus().Caption(item); }
    void SetMenuCaption(Cid item, std::string_view caption) { Menus().SetCaption(item, caption); }
    void SetMenuVisible(Cid item, bool visible) { Menus().SetVisible(item, visible); }
    // The hint is never shown: it is a text slot that carries data.
    std::string MenuHint(Cid item) const { return Menus().Hint(item); }
    void SetMenuHint(Cid item, std::string_view hint) { Menus().SetHint(item, hint); }
    // A new item owned by `owner`, not yet in any menu.
    Cid CreateMenuItem(Cid owner) { return Menus().Create(owner); }
    void BindMenuClick(Cid item, MenuClickHandler handler) { Menus().Bind(item, std::move(handler)); }
    // Adds `item` as the last child of `parent`.
    void AddMenuItem(Cid parent, Cid item) { Menus().Add(parent, item); }
    int MenuItemCount(Cid parent) const { return Menus().Count(parent); }
    Cid MenuItemAt(Cid parent, int index) const { return Menus().At(parent, index); }
    void RemoveMenuItem(Cid parent, Cid item) { Menus().Remove(parent, item); }
    void FreeMenuItem(Cid item) { Menus().Free(item); }

    // --- Status bar: panels 0, 1 and 2.
    virtual void SetPanelText(int panel, std::string_view text) = 0;
    // Repaints at once, also while a handler keeps the thread busy.
    virtual void RepaintStatusBar() = 0;

    // --- Log pane: appends one line at the end and brings it into sight.
    virtual void AppendLogLine(std::string_view line) = 0;

    // --- Terminal pane.
    virtual std::string TerminalText() const = 0;
    // The whole text as it stands, UTF-16, in order, without a copy where the
    // pane can help it: for a save that reads it on another thread. The views
    // stay valid and unchanged until the terminal is cleared or this is called
    // again; appending leaves them alone.
    virtual std::vector<std::u16string_view> TerminalPieces() const = 0;
    // Appends at the end; scrollToEnd brings the end into sight, otherwise the
    // view stays where it is and is repainted once.
    virtual void AppendTerminalText(std::string_view text, bool scrollToEnd) = 0;
    virtual void ClearTerminal() = 0;

    // --- Controls: MemoTerminal, EditSerialMessage, ButtonSerialSend,
    // ButtonCancelFlashing, ProgressBarFlash.
    virtual bool ControlEnabled(Cid control) const = 0;
    virtual void SetControlEnabled(Cid control, bool enabled) = 0;
    virtual bool ControlVisible(Cid control) const = 0;
    virtual void SetControlVisible(Cid control, bool visible) = 0;

    // --- The one-line edit EditSerialMessage.
    virtual std::string EditText() const = 0;
    // Replaces the text, with the caret at its end.
    virtual void SetEditText(std::string_view text) = 0;
    virtual void ClearEdit() = 0;

    // --- ProgressBarFlash. A position beyond the maximum shows a full bar.
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;

    // --- TimerQueueReader: a 20 ms periodic tick.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;

    // --- Modal boxes and dialogs, owned by the window.
    virtual void InformationBox(std::string_view caption, std::string_view text) = 0;
    // Yes and No; true for Yes.
    virtual bool QuestionBox(std::string_view caption, std::string_view text) = 0;
    // KVOpenDialogHEX or KVSaveDialogTerminal with the form's settings; the
    // chosen full path, or nothing when cancelled.
    virtual std::optional<std::string> RunFileDialog(Cid dialog) = 0;
    // A one-line input query; the edited text, or nothing when cancelled.
    virtual std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                                  std::string_view initial) = 0;

    // --- The virtual board's panel: a window of its own, not modal; showing
    // it again brings it to the front. Closed when the board is disconnected.
    virtual void ShowSimulatorPanel(std::shared_ptr<sim::SimControls> controls) = 0;
    virtual void CloseSimulatorPanel() = 0;
    // --- The debugger panel: a window of its own, not modal, drawn from the
    // model's view; the binding calls `closed` when the user closes it, and
    // the model outlives the panel.
    virtual void ShowDebuggerPanel(DebugPanelModel& model, std::function<void()> closed) = 0;
    virtual void CloseDebuggerPanel() = 0;

    // --- The system's own programs.
    // Asks the system to open `path` (UTF-8) with the program it keeps for
    // that kind of file (the browser, for the user's guide); false when it
    // refused.
    virtual bool OpenDocument(const std::string& path) = 0;

    // --- Window and application.
    // Asks the window to close; its close query decides.
    virtual void RequestClose() = 0;
    // One pass over the pending events, from inside a handler.
    virtual void ProcessMessages() = 0;
    virtual std::chrono::system_clock::time_point Now() const = 0;
    // The user's time separator; read once, at start.
    virtual std::string TimeSeparator() const = 0;
    virtual void Sleep(int milliseconds) = 0;
};

}  // namespace korvel::app
