// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The components of the main window, by the names the form gives them. Menu
// items that the window generates at run time (the device items) get numbers
// from FirstGenerated on.
namespace korvel::app {

// KorvelClass is the window itself, the sender of the form's own events.
// clang-format off
#define KORVEL_COMPONENTS(X)                                                                          \
    X(KorvelClass)                                                                                    \
    X(KVStatusBar) X(MemoLog) X(GroupBox1) X(MemoTerminal) X(ProgressBarFlash) X(ButtonCancelFlashing) \
    X(Label1) X(EditSerialMessage) X(ButtonSerialSend) X(TimerQueueReader) X(KVOpenDialogHEX)          \
    X(KVSaveDialogTerminal) X(KVMainMenu)                                                             \
    X(MenuItemConnection) X(MenuItemConnectionConnect) X(N16) X(MenuItemConnectionDisconnect) X(N18)  \
    X(MenuItemConnectionSimPanel) X(MenuItemConnectionDebugger)                                       \
    X(MenuItemConnectionUARTSpeed)                                                                    \
    X(N42341) X(N6001) X(N12001) X(N18001) X(N24001) X(N48001) X(N72001) X(N96001) X(N144001)         \
    X(N192001) X(N384001) X(N576001) X(N1152001) X(N1280001) X(N2304001) X(N4608001)                  \
    X(N2) X(MenuItemConnectionUARTSpeedCustom) X(N1) X(MenuItemConnectionExit)                        \
    X(MenuItemOperations) X(MenuItemOperationReset) X(MenuItemOperationChipErase)                     \
    X(MenuItemOperationFlash) X(MenuItemOperationFastFlash)                                           \
    X(MenuItemTerminal) X(MenuItemTerminalMode) X(MenuItemTerminalModeText)                           \
    X(MenuItemTerminalModeBinary) X(MenuItemTerminalCharset) X(MenuItemTerminalCharsetCP2511)         \
    X(MenuItemTerminalCharsetCP8661) X(N19) X(MenuItemTerminalAutoScroll) X(MenuItemTerminalClear)   \
    X(MenuItemTerminalSave)                                                                           \
    X(MenuItemHelp) X(N15)                                                                            \
    X(MenuItemTerminalLineEnd) X(MenuItemTerminalLineEndLF) X(MenuItemTerminalLineEndCR)              \
    X(MenuItemTerminalLineEndCRLF) X(MenuItemTerminalLineEndNone) X(MenuItemTerminalTimestamps)  \
    X(N20) X(MenuItemTerminalLiveLog) X(KVSaveDialogLiveLog) X(MenuItemTerminalSendFile)               \
    X(KVOpenDialogSendFile) X(MenuItemConnectionAutoReconnect) X(MenuItemConnectionNetwork)        \
    X(MenuItemHelpGuide)
// clang-format on

enum class Cid : int {
    None = 0,
#define KORVEL_ENUMERATE(name) name,
    KORVEL_COMPONENTS(KORVEL_ENUMERATE)
#undef KORVEL_ENUMERATE
        FirstGenerated = 1000,
};

// The component's name ("ButtonSerialSend"); "" for None and generated items.
inline const char* ComponentName(Cid id) {
    switch (id) {
#define KORVEL_NAME(name) \
    case Cid::name: return #name;
        KORVEL_COMPONENTS(KORVEL_NAME)
#undef KORVEL_NAME
        default: return "";
    }
}

}  // namespace korvel::app
