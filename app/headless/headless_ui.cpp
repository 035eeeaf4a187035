#include "headless/headless_ui.h"

#include <algorithm>
#include <ctime>

#include "logic/Korvel2_form.h"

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
    menus_[Cid::KVMainMenu] = MenuItem{};
    for (const MenuItemForm& form : MenuForm()) {
        MenuItem item;
        item.caption = form.caption;
        item.hint = form.hint;
        item.shortcut = form.shortcut != nullptr ? form.shortcut : "";
        item.enabled = form.enabled;
        item.checked = form.checked;
        item.autoCheck = form.autoCheck;
        item.radioGroup = form.radioGroup;
        item.owner = form.parent;
        item.parent = form.parent;
        menus_[form.id] = std::move(item);
        menus_.at(form.parent).children.push_back(form.id);
    }
    for (const PanelForm& panel : StatusPanelsForm()) panels_.emplace_back(panel.text);
    for (const ControlForm& control : ControlsForm()) controls_[control.id] = {control.enabled, control.visible};
}

HeadlessUi::MenuItem& HeadlessUi::Item(Cid item) { return menus_.at(item); }
const HeadlessUi::MenuItem& HeadlessUi::Menu(Cid item) const { return menus_.at(item); }

std::vector<std::string> HeadlessUi::ChildCaptions(Cid parent) const {
    std::vector<std::string> captions;
    for (Cid child : menus_.at(parent).children) captions.push_back(menus_.at(child).caption);
    return captions;
}

bool HeadlessUi::MenuEnabled(Cid item) const { return Menu(item).enabled; }
void HeadlessUi::SetMenuEnabled(Cid item, bool enabled) { Item(item).enabled = enabled; }
bool HeadlessUi::MenuChecked(Cid item) const { return Menu(item).checked; }

void HeadlessUi::SetMenuChecked(Cid id, bool checked) {
    MenuItem& item = Item(id);
    item.checked = checked;
    if (!checked || item.radioGroup == 0 || item.parent == Cid::None) return;
    for (Cid sibling : Item(item.parent).children) {
        MenuItem& other = Item(sibling);
        if (sibling != id && other.radioGroup == item.radioGroup) other.checked = false;
    }
}

std::string HeadlessUi::MenuCaption(Cid item) const { return Menu(item).caption; }
void HeadlessUi::SetMenuCaption(Cid item, std::string_view caption) { Item(item).caption = caption; }
void HeadlessUi::SetMenuVisible(Cid item, bool visible) { Item(item).visible = visible; }
std::string HeadlessUi::MenuHint(Cid item) const { return Menu(item).hint; }
void HeadlessUi::SetMenuHint(Cid item, std::string_view hint) { Item(item).hint = hint; }

Cid HeadlessUi::CreateMenuItem(Cid owner) {
    const Cid id = static_cast<Cid>(nextGenerated_++);
    MenuItem item;
    item.owner = owner;
    menus_[id] = std::move(item);
    return id;
}

void HeadlessUi::BindMenuClick(Cid item, MenuClickHandler handler) { Item(item).onClick = std::move(handler); }

void HeadlessUi::AddMenuItem(Cid parent, Cid item) {
    Item(parent).children.push_back(item);
    Item(item).parent = parent;
}

int HeadlessUi::MenuItemCount(Cid parent) const { return static_cast<int>(Menu(parent).children.size()); }

Cid HeadlessUi::MenuItemAt(Cid parent, int index) const {
    return Menu(parent).children.at(static_cast<size_t>(index));
}

void HeadlessUi::RemoveMenuItem(Cid parent, Cid item) {
    auto& children = Item(parent).children;
    children.erase(std::remove(children.begin(), children.end(), item), children.end());
    Item(item).parent = Cid::None;
}

void HeadlessUi::FreeMenuItem(Cid id) {
    MenuItem& item = Item(id);
    if (item.parent != Cid::None) RemoveMenuItem(item.parent, id);
    for (Cid child : std::vector<Cid>(item.children)) FreeMenuItem(child);
    menus_.erase(id);
}

void HeadlessUi::SetPanelText(int panel, std::string_view text) { panels_.at(static_cast<size_t>(panel)) = text; }

void HeadlessUi::AppendLogLine(std::string_view line) {
    log_.emplace_back(line);
    if (onLogLine) onLogLine(log_.back());
}

void HeadlessUi::AppendTerminalText(std::string_view text, bool scrollToEnd) {
    terminal_.append(text);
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

void HeadlessUi::ShowSimulatorPanel(std::shared_ptr<device::SimControls> controls) {
    simulatorPanel_ = std::move(controls);
}

void HeadlessUi::CloseSimulatorPanel() { simulatorPanel_.reset(); }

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
