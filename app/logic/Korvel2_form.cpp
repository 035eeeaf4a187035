// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/Korvel2_form.h"

#include <array>
#include <string_view>

namespace korvel::app {
namespace {

using T = TKorvelClass;
// Parent id of the four top-level menus. It has no row of its own in kMenu, so a walk up the
// `parent` links ends here and FindMenuForm(kTop) gives nullptr.
constexpr Cid kTop = Cid::KVMainMenu;
// Radio group numbers start at 1 because 0 means no group, and each must stay distinct or choosing
// a speed would uncheck a terminal setting. The sixteen fixed speeds share this group, while
// "Задать..." has group 0 and so unchecks nothing. The row checked at the start, 9600, has to
// agree with TKorvelClass::BaudRate and with the text of panel 1 in kPanels.
constexpr int kSpeeds = 1;
// The terminal code asks only whether "Двоичный" is marked, so with neither mode marked the
// terminal works as text.
constexpr int kModes = 2;
// Only the CP866 mark is read when received bytes are rendered; with neither item marked the
// result is the same as with CP1251.
constexpr int kCharsets = 3;
// MarkedLineEnd tests CR, CR+LF and "Нет" in turn and falls back to LF, so the LF row checked here
// matches that fallback.
constexpr int kLineEnds = 4;

// id, parent, caption, shortcut, enabled, checked, autoCheck, radioGroup, hint, onClick
constexpr MenuItemForm kMenu[] = {
    {Cid::MenuItemConnection, kTop, "Подключение", nullptr, true, false, false, 0, "", &T::MenuItemConnectionClick},
    {Cid::MenuItemConnectionConnect, Cid::MenuItemConnection, "Подключиться", nullptr, true, false, false, 0, "",
     nullptr},
    {Cid::N16, Cid::MenuItemConnectionConnect, "Нет стендов", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemConnectionNetwork, Cid::MenuItemConnection, "Подключиться к сетевому порту...", nullptr, true, false,
     false, 0, "", &T::MenuItemConnectionNetworkClick},
    {Cid::MenuItemConnectionDisconnect, Cid::MenuItemConnection, "Отключиться", nullptr, false, false, false, 0, "",
     &T::MenuItemConnectionDisconnectClick},
    {Cid::MenuItemConnectionAutoReconnect, Cid::MenuItemConnection, "Переподключаться автоматически", nullptr, true,
     false, true, 0, "", nullptr},
    // The virtual board's panel, enabled while it is connected.
    {Cid::MenuItemConnectionSimPanel, Cid::MenuItemConnection, "Панель виртуального стенда...", nullptr, false, false,
     false, 0, "", &T::MenuItemConnectionSimPanelClick},
    // The debugger over the virtual board's processor, enabled with the panel.
    {Cid::MenuItemConnectionDebugger, Cid::MenuItemConnection, "Отладка...", nullptr, false, false, false, 0, "",
     &T::MenuItemConnectionDebuggerClick},
    {Cid::N18, Cid::MenuItemConnection, "-", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemConnectionUARTSpeed, Cid::MenuItemConnection, "Скорость UART, бит/с", nullptr, true, false, false, 0,
     "", nullptr},
    {Cid::N42341, Cid::MenuItemConnectionUARTSpeed, "300", nullptr, true, false, true, kSpeeds, "300", &T::N42341Click},
    {Cid::N6001, Cid::MenuItemConnectionUARTSpeed, "600", nullptr, true, false, true, kSpeeds, "600", &T::N42341Click},
    {Cid::N12001, Cid::MenuItemConnectionUARTSpeed, "1200", nullptr, true, false, true, kSpeeds, "1200",
     &T::N42341Click},
    {Cid::N18001, Cid::MenuItemConnectionUARTSpeed, "1800", nullptr, true, false, true, kSpeeds, "1800",
     &T::N42341Click},
    {Cid::N24001, Cid::MenuItemConnectionUARTSpeed, "2400", nullptr, true, false, true, kSpeeds, "2400",
     &T::N42341Click},
    {Cid::N48001, Cid::MenuItemConnectionUARTSpeed, "4800", nullptr, true, false, true, kSpeeds, "4800",
     &T::N42341Click},
    {Cid::N72001, Cid::MenuItemConnectionUARTSpeed, "7200", nullptr, true, false, true, kSpeeds, "7200",
     &T::N42341Click},
    {Cid::N96001, Cid::MenuItemConnectionUARTSpeed, "9600", nullptr, true, true, true, kSpeeds, "9600",
     &T::N42341Click},
    {Cid::N144001, Cid::MenuItemConnectionUARTSpeed, "14400", nullptr, true, false, true, kSpeeds, "14400",
     &T::N42341Click},
    {Cid::N192001, Cid::MenuItemConnectionUARTSpeed, "19200", nullptr, true, false, true, kSpeeds, "19200",
     &T::N42341Click},
    {Cid::N384001, Cid::MenuItemConnectionUARTSpeed, "38400", nullptr, true, false, true, kSpeeds, "38400",
     &T::N42341Click},
    {Cid::N576001, Cid::MenuItemConnectionUARTSpeed, "57600", nullptr, true, false, true, kSpeeds, "57600",
     &T::N42341Click},
    {Cid::N1152001, Cid::MenuItemConnectionUARTSpeed, "115200", nullptr, true, false, true, kSpeeds, "115200",
     &T::N42341Click},
    {Cid::N1280001, Cid::MenuItemConnectionUARTSpeed, "128000", nullptr, true, false, true, kSpeeds, "128000",
     &T::N42341Click},
    {Cid::N2304001, Cid::MenuItemConnectionUARTSpeed, "230400", nullptr, true, false, true, kSpeeds, "230400",
     &T::N42341Click},
    {Cid::N4608001, Cid::MenuItemConnectionUARTSpeed, "460800", nullptr, true, false, true, kSpeeds, "460800",
     &T::N42341Click},
    {Cid::N2, Cid::MenuItemConnectionUARTSpeed, "-", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemConnectionUARTSpeedCustom, Cid::MenuItemConnectionUARTSpeed, "Задать...", nullptr, true, false, false,
     0, "", &T::MenuItemConnectionUARTSpeedCustomClick},
    {Cid::N1, Cid::MenuItemConnection, "-", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemConnectionExit, Cid::MenuItemConnection, "Выход", "Alt+F4", true, false, false, 0, "",
     &T::MenuItemConnectionExitClick},

    {Cid::MenuItemOperations, kTop, "Операции", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemOperationReset, Cid::MenuItemOperations, "Сброс", "Ctrl+R", true, false, false, 0, "",
     &T::MenuItemOperationResetClick},
    {Cid::MenuItemOperationChipErase, Cid::MenuItemOperations, "Очистка FLASH", "Ctrl+E", true, false, false, 0, "",
     &T::MenuItemOperationChipEraseClick},
    {Cid::MenuItemOperationFlash, Cid::MenuItemOperations, "Прошивка", "Ctrl+F", true, false, false, 0, "",
     &T::MenuItemOperationFlashClick},
    // Unchecked at every start: the loader's own 9600 bit/s and W packets stay the default.
    {Cid::MenuItemOperationFastFlash, Cid::MenuItemOperations, "Быстрая прошивка", nullptr, true, false, true, 0, "",
     nullptr},

    {Cid::MenuItemTerminal, kTop, "Терминал", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemTerminalMode, Cid::MenuItemTerminal, "Режим", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemTerminalModeText, Cid::MenuItemTerminalMode, "Текстовый", nullptr, true, true, true, kModes, "",
     nullptr},
    {Cid::MenuItemTerminalModeBinary, Cid::MenuItemTerminalMode, "Двоичный", nullptr, true, false, true, kModes, "",
     nullptr},
    {Cid::MenuItemTerminalCharset, Cid::MenuItemTerminal, "Кодировка", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemTerminalCharsetCP2511, Cid::MenuItemTerminalCharset, "CP1251", nullptr, true, true, true, kCharsets,
     "", nullptr},
    {Cid::MenuItemTerminalCharsetCP8661, Cid::MenuItemTerminalCharset, "CP866", nullptr, true, false, true, kCharsets,
     "", nullptr},
    {Cid::MenuItemTerminalLineEnd, Cid::MenuItemTerminal, "Конец строки", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemTerminalLineEndLF, Cid::MenuItemTerminalLineEnd, "LF", nullptr, true, true, true, kLineEnds, "",
     nullptr},
    {Cid::MenuItemTerminalLineEndCR, Cid::MenuItemTerminalLineEnd, "CR", nullptr, true, false, true, kLineEnds, "",
     nullptr},
    {Cid::MenuItemTerminalLineEndCRLF, Cid::MenuItemTerminalLineEnd, "CR+LF", nullptr, true, false, true, kLineEnds, "",
     nullptr},
    {Cid::MenuItemTerminalLineEndNone, Cid::MenuItemTerminalLineEnd, "Нет", nullptr, true, false, true, kLineEnds, "",
     nullptr},
    {Cid::N19, Cid::MenuItemTerminal, "-", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemTerminalAutoScroll, Cid::MenuItemTerminal, "Автоскроллинг", "Ctrl+L", true, true, true, 0, "",
     nullptr},
    {Cid::MenuItemTerminalTimestamps, Cid::MenuItemTerminal, "Метки времени", nullptr, true, false, true, 0, "",
     nullptr},
    {Cid::MenuItemTerminalClear, Cid::MenuItemTerminal, "Очистить", "Ctrl+Q", true, false, false, 0, "",
     &T::MenuItemTerminalClearClick},
    {Cid::MenuItemTerminalSave, Cid::MenuItemTerminal, "Сохранить", "Ctrl+S", true, false, false, 0, "",
     &T::MenuItemTerminalSaveClick},
    {Cid::N20, Cid::MenuItemTerminal, "-", nullptr, true, false, false, 0, "", nullptr},
    {Cid::MenuItemTerminalLiveLog, Cid::MenuItemTerminal, "Записывать в файл...", nullptr, true, false, true, 0, "",
     &T::MenuItemTerminalLiveLogClick},
    {Cid::MenuItemTerminalSendFile, Cid::MenuItemTerminal, "Отправить файл...", nullptr, false, false, false, 0, "",
     &T::MenuItemTerminalSendFileClick},

    {Cid::MenuItemHelp, kTop, "Помощь", nullptr, true, false, false, 0, "", nullptr},
    {Cid::N15, Cid::MenuItemHelp, "О программе", "F1", true, false, false, 0, "", &T::N15Click},
    // The user's guide, opened in the system's browser.
    {Cid::MenuItemHelpGuide, Cid::MenuItemHelp, "Руководство пользователя", "Shift+F1", true, false, false, 0, "",
     &T::MenuItemHelpGuideClick},
};

// Places of kWin's children are in the client area of kClientWidth by kClientHeight: the status
// bar's top 463 plus its height 19 gives exactly 482.
constexpr Cid kWin = Cid::KorvelClass;
// Children of the box are placed from the box's corner, not the window's. The terminal pane runs
// from 8 to 8 + 608 = 616 in a box 624 wide, which leaves 8 on either side; moving the box needs
// no change to its children.
constexpr Cid kBox = Cid::GroupBox1;

// The box's row stands before the rows that name it as parent, so one pass can create them all.
// The progress bar and the cancel button start hidden: BeginOperation shows both, a file send only
// the button. "Отправить" starts disabled though the edit does not, and the key handler checks the
// button before Enter sends anything. BindFormHandlers does not read this table, so whoever builds
// the window has to bind the two onClick handlers here.
constexpr ControlForm kControls[] = {
    {Cid::KVStatusBar, kWin, {0, 463, 642, 19}, "", "", true, true, nullptr},
    {Cid::MemoLog, kWin, {10, 329, 624, 128}, "", "", true, true, nullptr},
    {Cid::GroupBox1, kWin, {8, 8, 624, 313}, "Терминал", "", true, true, nullptr},
    {Cid::MemoTerminal, kBox, {8, 16, 608, 262}, "", "", true, true, nullptr},
    {Cid::ProgressBarFlash, kBox, {8, 284, 249, 21}, "", "", false, true, nullptr},
    {Cid::ButtonCancelFlashing,
     kBox,
     {268, 284, 61, 21},
     "Отмена",
     "Прервать прошивку",
     false,
     true,
     &T::ButtonCancelFlashingClick},
    {Cid::Label1, kBox, {349, 286, 33, 13}, "Текст:", "", true, true, nullptr},
    {Cid::EditSerialMessage, kBox, {384, 284, 151, 19}, "", "", true, true, nullptr},
    {Cid::ButtonSerialSend, kBox, {541, 284, 75, 21}, "Отправить", "", true, false, &T::ButtonSerialSendClick},
};

// Panels are addressed by their index, so the order matters: the file send writes its percentage
// to panel 2, the empty one. The speed in panel 1 is plain text and must be changed together with
// the default speed.
constexpr PanelForm kPanels[] = {
    {150, "Нет подключения"},
    {150, "Скорость: 9600 бит/с"},
    {200, ""},
};

// The chosen file is read, so it must exist, and there is nothing to overwrite. The pattern only
// narrows the list; ReadHexFile decides whether the content is usable.
constexpr FileDialogForm kOpenHex = {
    Cid::KVOpenDialogHEX, false, "Выберите HEX файл с прошивкой", "Intel HEX", "*.hex", nullptr, true, false};
// The reverse of an open dialog: the file may be new, and the user is asked before an existing one
// is replaced.
constexpr FileDialogForm kSaveTerminal = {
    Cid::KVSaveDialogTerminal, true, "Выберите файл для сохранения", "Text files", "*.txt", "txt", false, true};
// Same settings as kSaveTerminal under its own id and title. When this dialog is cancelled, the
// menu handler takes back the mark that the click has already set.
constexpr FileDialogForm kLiveLog = {
    Cid::KVSaveDialogLiveLog, true, "Выберите файл для записи терминала", "Text files", "*.txt", "txt", false, true};
// Any file will do, since its bytes go out as they are. One that exists may still be unreadable,
// which the handler logs after the dialog closes.
constexpr FileDialogForm kSendFile = {
    Cid::KVOpenDialogSendFile, false, "Выберите файл для отправки", "Все файлы", "*", nullptr, true, false};

}  // namespace

// The tables are constants with static storage, so this span and the pointers the Find functions
// return stay valid for the whole run and are never freed.
std::span<const MenuItemForm> MenuForm() { return kMenu; }

// The row tells the state at the start only: `enabled` and `checked` do not follow later changes,
// which go through UserInterface.
const MenuItemForm* FindMenuForm(Cid id) {
    // The loop variable has to be a reference: the address of a copy would dangle once the
    // function returned.
    for (const auto& item : kMenu)
        if (item.id == id) return &item;
    return nullptr;
}

// The text must match exactly, case and order included: "Ctrl+R" finds "Сброс", "ctrl+r" finds
// nothing. A match says nothing about whether the item is enabled at the moment.
const MenuItemForm* FindShortcut(std::string_view keys) {
    // The null test comes first because comparing a string_view with a null pointer is undefined,
    // and many rows have no shortcut. Empty `keys` match no row.
    for (const auto& item : kMenu)
        if (item.shortcut != nullptr && keys == item.shortcut) return &item;
    return nullptr;
}

// Compared as text through string_view, because == on two char pointers would compare addresses.
bool IsSeparator(const MenuItemForm& item) { return std::string_view(item.caption) == "-"; }

std::span<const ControlForm> ControlsForm() { return kControls; }

// Finds hidden and disabled controls too. Menu ids and the window's own id have no row here and
// give nullptr.
const ControlForm* FindControlForm(Cid id) {
    for (const auto& control : kControls)
        if (control.id == id) return &control;
    return nullptr;
}

std::span<const PanelForm> StatusPanelsForm() { return kPanels; }

// Each dialog is a constant of its own rather than a table row, so a new one needs both the
// constant and a branch here; without the branch its id gives nullptr.
const FileDialogForm* FindFileDialogForm(Cid id) {
    if (id == Cid::KVOpenDialogHEX) return &kOpenHex;
    if (id == Cid::KVSaveDialogTerminal) return &kSaveTerminal;
    if (id == Cid::KVSaveDialogLiveLog) return &kLiveLog;
    if (id == Cid::KVOpenDialogSendFile) return &kSendFile;
    return nullptr;
}

// Each binding keeps a reference to `form`, so the form must outlive any click `ui` can still
// deliver.
void BindFormHandlers(TKorvelClass& form, UserInterface& ui) {
    for (const auto& item : kMenu) {
        // Submenus, separators and plain marks such as "Автоскроллинг" have no handler, and
        // calling through a null member pointer would be undefined. Such marks are read through
        // MenuChecked when they matter.
        if (item.onClick == nullptr) continue;
        // The member pointer is copied into the closure and called on `form` with the sender
        // passed on. The sender has to get through: the sixteen speed items share N42341Click,
        // which receives nothing else to tell them apart.
        ui.BindMenuClick(item.id, [&form, handler = item.onClick](Cid sender) { (form.*handler)(sender); });
    }
}

}  // namespace korvel::app
