// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The form description of the main window: every component with its caption,
// place, initial state and the handler bound to its event. Every binding (Qt,
// Win32, headless) builds its window from it, so they cannot drift apart.
#include <span>

#include "app/logic/Korvel2.h"
#include "app/logic/components.h"
#include "app/logic/ui.h"

namespace korvel::app {

using MenuHandler = void (TKorvelClass::*)(Cid sender);
using ControlHandler = MenuHandler;

struct MenuItemForm {
    Cid id;
    Cid parent;            // KVMainMenu for the four top-level menus
    const char* caption;   // "-" for a separator
    const char* shortcut;  // portable key text ("Ctrl+R", "Alt+F4") or nullptr
    bool enabled;
    bool checked;
    bool autoCheck;       // flips its own mark when chosen
    int radioGroup;       // 0: none; items of one group uncheck each other
    const char* hint;     // data slot, never shown
    MenuHandler onClick;  // nullptr: no handler of its own
};

// In menu order, parents before their children.
std::span<const MenuItemForm> MenuForm();
const MenuItemForm* FindMenuForm(Cid id);
// The named item with this shortcut, or nullptr.
const MenuItemForm* FindShortcut(std::string_view keys);
bool IsSeparator(const MenuItemForm& item);

struct Place {
    int left, top, width, height;
};

struct ControlForm {
    Cid id;
    Cid parent;  // KorvelClass or GroupBox1
    Place place;
    const char* caption;
    const char* hint;  // shown as a tooltip
    bool visible;
    bool enabled;
    ControlHandler onClick;  // a button's click; nullptr for the others
};

std::span<const ControlForm> ControlsForm();
const ControlForm* FindControlForm(Cid id);

struct PanelForm {
    int width;
    const char* text;
};
std::span<const PanelForm> StatusPanelsForm();

struct FileDialogForm {
    Cid id;
    bool save;
    const char* title;
    const char* filterName;
    const char* pattern;
    const char* defaultExtension;  // without the dot; nullptr for none
    bool fileMustExist;
    bool promptOverwrite;
};
// nullptr for anything but the two dialogs.
const FileDialogForm* FindFileDialogForm(Cid id);

inline constexpr const char* kWindowCaption = "Korvel 2.0";
inline constexpr int kClientWidth = 642;
inline constexpr int kClientHeight = 482;
inline constexpr int kTimerIntervalMs = 20;
inline constexpr int kFontPixels = 11;  // Tahoma 8 pt at 96 dpi

// Binds every named menu item's click handler of the form to `form`.
void BindFormHandlers(TKorvelClass& form, UserInterface& ui);

}  // namespace korvel::app
