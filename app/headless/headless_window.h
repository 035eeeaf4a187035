// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window without a toolkit: the logic over a HeadlessUi, with the
// user's actions (open a menu, choose an item, press a shortcut, click, close)
// routed to the handlers exactly as the menus and the window route them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/headless_ui.h"
#include "app/logic/Korvel2.h"

namespace korvel::app {

class HeadlessWindow {
public:
    // Builds the form and runs its creation handler.
    HeadlessWindow();
    // Runs the destruction handler if Destroy has not.
    ~HeadlessWindow();
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    HeadlessUi& Ui() { return *ui_; }
    TKorvelClass& Form() { return *form_; }

    // Drops down the menu of `item` and the menus above it, running their
    // click handlers from the top. False when one of them is disabled.
    bool OpenMenu(Cid item);
    // Opens the menus above the named `item`, then chooses it. False when
    // disabled.
    bool Choose(Cid item);
    // Opens "Подключение" (which rebuilds the device items while disconnected)
    // and "Подключиться", then chooses the device item at `index`.
    bool ChooseDevice(int index);
    // A key combination such as "Ctrl+R". False when no item has it; true
    // when it was consumed, whether or not it acted.
    bool PressShortcut(std::string_view keys);
    // The close box. True when the window closed.
    bool Close();
    bool Closed() const { return closed_; }
    // The end of the run: the destruction handler.
    void Destroy();
    // One timer tick, when the timer runs.
    void Tick();
    // A click on a button; false when it is hidden or disabled.
    bool Click(Cid button);
    // A key pressed in the edit; returns the key as the handler left it.
    int KeyDown(int key, ShiftState shift = {});

    // The messages of the error boxes that escaped exceptions produced.
    const std::vector<std::string>& ErrorBoxes() const { return errors_; }

private:
    template <typename F>
    void Guarded(F&& action);

    std::unique_ptr<HeadlessUi> ui_;
    std::unique_ptr<TKorvelClass> form_;
    bool closed_ = false;
    bool destroyed_ = false;
    std::vector<std::string> errors_;
};

}  // namespace korvel::app
