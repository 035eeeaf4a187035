#include "headless/headless_window.h"

#include <algorithm>
#include <exception>

#include "logic/Korvel2_form.h"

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

std::vector<Cid> HeadlessWindow::PathTo(Cid item) const {
    std::vector<Cid> path;
    for (Cid id = item; id != Cid::None && id != Cid::KVMainMenu; id = ui_->Menu(id).parent) path.push_back(id);
    std::reverse(path.begin(), path.end());
    return path;
}

void HeadlessWindow::Click_(Cid item) {
    // A copy: the handler may free menu items, its own among them.
    const MenuClickHandler handler = ui_->Menu(item).onClick;
    if (handler) handler(item);
}

void HeadlessWindow::Pick(Cid id) {
    const auto& item = ui_->Menu(id);
    if (item.autoCheck) ui_->SetMenuChecked(id, !item.checked);
    Click_(id);
}

bool HeadlessWindow::OpenPath(const std::vector<Cid>& path) {
    for (Cid id : path) {
        if (!ui_->MenuEnabled(id)) return false;
        Click_(id);
    }
    return true;
}

bool HeadlessWindow::OpenMenu(Cid item) {
    bool opened = false;
    Guarded([&] { opened = OpenPath(PathTo(item)); });
    return opened;
}

bool HeadlessWindow::Choose(Cid item) {
    bool chosen = false;
    Guarded([&] {
        auto path = PathTo(item);
        path.pop_back();
        if (!OpenPath(path) || !ui_->MenuEnabled(item)) return;
        chosen = true;
        Pick(item);
    });
    return chosen;
}

bool HeadlessWindow::ChooseDevice(int index) {
    bool chosen = false;
    Guarded([&] {
        if (!OpenPath({Cid::MenuItemConnection, Cid::MenuItemConnectionConnect})) return;
        if (index >= ui_->MenuItemCount(Cid::MenuItemConnectionConnect)) return;
        const Cid item = ui_->MenuItemAt(Cid::MenuItemConnectionConnect, index);
        if (!ui_->MenuEnabled(item)) return;
        chosen = true;
        Pick(item);
    });
    return chosen;
}

bool HeadlessWindow::PressShortcut(std::string_view keys) {
    const MenuItemForm* form = FindShortcut(keys);
    if (form == nullptr) return false;
    Guarded([&] {
        const auto path = PathTo(form->id);
        RunShortcut(path, MenuWalk{[this](Cid id) { return ui_->MenuEnabled(id); },
                                   [this](Cid id) { Click_(id); }, [this](Cid id) { Pick(id); }});
    });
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
    Guarded([&] {
        if (button == Cid::ButtonSerialSend) form_->ButtonSerialSendClick(button);
        else if (button == Cid::ButtonCancelFlashing) form_->ButtonCancelFlashingClick(button);
    });
    return true;
}

int HeadlessWindow::KeyDown(int key, ShiftState shift) {
    if (!ui_->ControlEnabled(Cid::EditSerialMessage)) return key;
    Guarded([&] { form_->EditSerialMessageKeyDown(Cid::EditSerialMessage, key, shift); });
    return key;
}

}  // namespace korvel::app
