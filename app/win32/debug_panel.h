// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The debugger panel: a window of its own beside the main one that draws the
// model's view as it stands (the command buttons, the status line, the source
// or disassembly with its breakpoints, the registers and a page of memory) and
// carries the user's clicks and keys back to the model. A timer runs the model
// while a program runs and redraws only when the view changed.
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/logic/debug_panel_model.h"
#include "app/win32/tool_window.h"

namespace korvel::app::win32 {

class DebugPanel {
public:
    static constexpr int kTickMs = 40;
    static constexpr int kCommands = 6;
    // The status line's control id, for a probe from another process.
    static constexpr int kStatusId = 0x205;

    // `closed` runs once when the user closes the panel, after `gone`, which
    // must destroy the panel: the model may go with `closed`.
    DebugPanel(DebugPanelModel& model, HWND owner, std::function<void()> gone, std::function<void()> closed);
    ~DebugPanel();
    DebugPanel(const DebugPanel&) = delete;
    DebugPanel& operator=(const DebugPanel&) = delete;

    HWND Handle() const { return hwnd_; }
    // Shows it and brings it to the front.
    void Show();
    bool Owns(HWND window) const { return window == hwnd_ || IsChild(hwnd_, window); }
    // The panel's share of the thread's messages, for the window's message
    // loop: true when it took `message`. F5, F10, F11 and Shift+F11 run their
    // commands whichever control has the focus, Tab moves between the
    // controls, Esc does nothing.
    bool PreTranslate(MSG& message);

    // For tests: the controls.
    HWND CommandButton(DebugCommand command) const { return buttons_[static_cast<size_t>(command)]; }
    HWND Status() const { return status_; }
    HWND SourceTitle() const { return sourceTitle_; }
    HWND Source() const { return source_; }
    HWND Registers() const { return registers_; }
    HWND MemoryChoice() const { return memoryChoice_; }
    HWND MemoryAddress() const { return memoryAddress_; }
    HWND Memory() const { return memory_; }

private:
    template <typename T>
    friend LRESULT CALLBACK ObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SourceProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Makes the controls; the client size they need.
    SIZE Build();
    void OnCommand(int id, int code);
    void Execute(DebugCommand command);
    // Redraws what changed since the last drawing, if the view did.
    void Sync();
    void Draw();
    void DrawSource(const DebugPanelView& view);
    void DrawMemoryAddress(const DebugPanelView& view);
    void ToggleBreakpoint(int line);
    void ShowMemory();
    void Close();

    DebugPanelModel* model_;
    std::function<void()> gone_;
    std::function<void()> closed_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    HFONT mono_ = nullptr;
    std::array<HWND, kCommands> buttons_{};
    HWND status_ = nullptr;
    HWND sourceTitle_ = nullptr;
    HWND source_ = nullptr;
    HWND registers_ = nullptr;
    HWND memoryChoice_ = nullptr;
    HWND memoryAddress_ = nullptr;
    HWND memory_ = nullptr;
    // The control that had the focus when the panel was last active.
    HWND focused_ = nullptr;
    uint64_t drawn_ = 0;
    bool everDrawn_ = false;
    // What the source list holds, to change only what the view changed.
    std::vector<std::string> lines_;
    std::vector<bool> marks_;
    std::vector<std::string> registerRows_;
    std::vector<std::string> memoryRows_;
    // A mouse button went down on the source list and its selection change
    // has not yet been taken as a toggle.
    bool clicking_ = false;
    bool updating_ = false;
    std::chrono::steady_clock::time_point lastTick_;
};

}  // namespace korvel::app::win32
