#pragma once
// The components of the main window, by the names the form gives them. Menu
// items that the window generates at run time (the device items) get numbers
// from FirstGenerated on.
namespace korvel::app {

enum class Cid : int {
    None = 0,
    KorvelClass,  // the window itself, sender of the form's own events

    KVStatusBar,
    MemoLog,
    GroupBox1,
    MemoTerminal,
    ProgressBarFlash,
    ButtonCancelFlashing,
    Label1,
    EditSerialMessage,
    ButtonSerialSend,
    TimerQueueReader,
    KVOpenDialogHEX,
    KVSaveDialogTerminal,
    KVMainMenu,

    MenuItemConnection,
    MenuItemConnectionConnect,
    N16,
    MenuItemConnectionDisconnect,
    N18,
    MenuItemConnectionUARTSpeed,
    N42341,
    N6001,
    N12001,
    N18001,
    N24001,
    N48001,
    N72001,
    N96001,
    N144001,
    N192001,
    N384001,
    N576001,
    N1152001,
    N1280001,
    N2304001,
    N4608001,
    N2,
    MenuItemConnectionUARTSpeedCustom,
    N1,
    MenuItemConnectionExit,

    MenuItemOperations,
    MenuItemOperationReset,
    MenuItemOperationChipErase,
    MenuItemOperationFlash,

    MenuItemTerminal,
    MenuItemTerminalMode,
    MenuItemTerminalModeText,
    MenuItemTerminalModeBinary,
    MenuItemTerminalCharset,
    MenuItemTerminalCharsetCP2511,
    MenuItemTerminalCharsetCP8661,
    N19,
    MenuItemTerminalAutoScroll,
    MenuItemTerminalClear,
    MenuItemTerminalSave,

    MenuItemHelp,
    N15,

    FirstGenerated = 1000,
};

}  // namespace korvel::app
