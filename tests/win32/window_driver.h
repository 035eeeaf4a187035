// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives the Win32 window of korvel.exe in-process, as a user and the system
// would: messages posted to it, menus opened and chosen through WM_INITMENUPOPUP
// and WM_COMMAND, keys through the window's own key handling, and a robot that
// answers the modal boxes and dialogs from inside their message loops.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/main_window.h"
#include "app/win32/win32_menus.h"
#include "sim/backend/sim_backend.h"
#include "sim/backend/sim_controls.h"
#include "sim/board/board.h"

namespace korvel::app::win32::testing {

class WindowDriver {
public:
    WindowDriver() { window.Show(SW_SHOWNORMAL); }

    KorvelWindow window;

    HWND Handle() const { return window.Handle(); }
    // Runs the thread's messages until `done` holds; false when `seconds` pass first.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 30);

    // Drops down the menu of `item`, as the user opening it.
    void OpenMenu(Cid item);
    // Sends the menu command of `item`, as the menu does when it is chosen.
    void Choose(Cid item);
    // A key with Ctrl, Alt, Shift or none through the window's key handling,
    // as the message loop gives it; true when the window took it as a shortcut.
    bool PressKey(WORD key, bool ctrl, bool alt = false, bool shift = false);

    // The generated item of the device menu whose hint is `serial`.
    std::optional<Cid> DeviceItem(const std::string& serial);
    // Opens the device menu and connects to the board listed by `serial`.
    bool ConnectTo(const std::string& serial);

    UINT MenuState(Cid item);
    std::wstring MenuText(Cid item);
    std::wstring PanelText(int panel) const;
    std::wstring LogText() const;
};

// The virtual board for as long as it lives.
struct Simulator {
    explicit Simulator(sim::TimingMode timing, std::filesystem::path flashFile = {}) {
        const auto enabled = sim::EnableSimulator({.flashFile = std::move(flashFile), .timing = timing}).value();
        board = enabled.board;
        controls = enabled.controls;
    }
    ~Simulator() { sim::DisableSimulator(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    std::shared_ptr<sim::Board> board;
    std::shared_ptr<sim::SimControls> controls;
};

// The texts of `window`'s controls (edits aside) that their control is too
// narrow for in the font it was given.
std::vector<std::string> CutTexts(HWND window);
// `window` lies wholly inside the work area of the screen that holds `owner`.
bool OnScreenOf(HWND window, HWND owner);

// Windows of the thread's modal loops, found by class "#32770" and caption.
HWND FindDialog(const wchar_t* caption);
std::wstring TextOf(HWND control);
// Types `file` into the system's open dialog and confirms it.
void ChooseFile(HWND dialog, const std::filesystem::path& file);

// Calls `step` every 20 ms from the thread's timer, also inside modal loops
// (message boxes, file dialogs), for as long as it lives.
class Robot {
public:
    explicit Robot(std::function<void()> step);
    ~Robot();
    Robot(const Robot&) = delete;
    Robot& operator=(const Robot&) = delete;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
    UINT_PTR timer_ = 0;
    std::function<void()> step_;
    bool busy_ = false;
};

}  // namespace korvel::app::win32::testing
