// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/headless/headless_window.h"

#include <exception>

#include "app/logic/Korvel2_form.h"

namespace korvel::app {

HeadlessWindow::HeadlessWindow() : ui_(std::make_unique<HeadlessUi>()), form_(std::make_unique<TKorvelClass>(*ui_)) {
    BindFormHandlers(*form_, *ui_);
    ui_->onRequestClose = [this] { Close(); };
    Guarded([this] { form_->FormCreate(Cid::KorvelClass); });
}

HeadlessWindow::~HeadlessWindow() { Destroy(); }

template <typename F>
void HeadlessWindow::Guarded(F&& action) {
    // As the application's message loop does: show the message, carry on.
    try {
        action();
    } catch (const std::exception& e) {
        errors_.emplace_back(e.what());
    } catch (...) {
        errors_.emplace_back();
    }
}

bool HeadlessWindow::OpenMenu(Cid item) {
    bool opened = false;
    Guarded([&] { opened = ui_->Menus().OpenPath(ui_->Menus().PathTo(item)); });
    return opened;
}

bool HeadlessWindow::Choose(Cid item) {
    bool chosen = false;
    Guarded([&] {
        MenuModel& menus = ui_->Menus();
        auto path = menus.PathTo(item);
        path.pop_back();
        if (!menus.OpenPath(path) || !menus.Enabled(item)) return;
        chosen = true;
        menus.Choose(item);
    });
    return chosen;
}

bool HeadlessWindow::ChooseDevice(int index) {
    bool chosen = false;
    Guarded([&] {
        MenuModel& menus = ui_->Menus();
        const Cid path[] = {Cid::MenuItemConnection, Cid::MenuItemConnectionConnect};
        if (!menus.OpenPath(path)) return;
        if (index >= menus.Count(Cid::MenuItemConnectionConnect)) return;
        const Cid item = menus.At(Cid::MenuItemConnectionConnect, index);
        if (!menus.Enabled(item)) return;
        chosen = true;
        menus.Choose(item);
    });
    return chosen;
}

bool HeadlessWindow::PressShortcut(std::string_view keys) {
    const MenuItemForm* form = FindShortcut(keys);
    if (form == nullptr) return false;
    Guarded([&] { ui_->Menus().RunShortcut(form->id); });
    return true;
}

bool HeadlessWindow::Close() {
    if (closed_) return true;
    bool canClose = true;
    Guarded([&] {
        try {
            form_->FormCloseQuery(Cid::KorvelClass, canClose);
        } catch (...) {
            canClose = false;
            throw;
        }
    });
    closed_ = canClose;
    return closed_;
}

void HeadlessWindow::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    Guarded([this] { form_->FormDestroy(Cid::KorvelClass); });
}

void HeadlessWindow::Tick() {
    if (ui_->TimerRunning()) Guarded([this] { form_->TimerQueueReaderTimer(Cid::TimerQueueReader); });
}

bool HeadlessWindow::Click(Cid button) {
    if (!ui_->ControlVisible(button) || !ui_->ControlEnabled(button)) return false;
    const ControlHandler handler = FindControlForm(button)->onClick;
    if (handler != nullptr) Guarded([&] { (form_.get()->*handler)(button); });
    return true;
}

int HeadlessWindow::KeyDown(int key, ShiftState shift) {
    if (!ui_->ControlEnabled(Cid::EditSerialMessage)) return key;
    Guarded([&] { form_->EditSerialMessageKeyDown(Cid::EditSerialMessage, key, shift); });
    return key;
}

}  // namespace korvel::app
