// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's logic: its three fields, every event handler and the
// operations they share. It reaches the widgets only through UserInterface.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/logic/components.h"
#include "app/logic/debug_panel_model.h"
#include "app/logic/ui.h"
#include "device/Ftdevice.h"
#include "platform/guide_place.h"
#include "sim/backend/sim_controls.h"
#include "terminal/terminal_history.h"
#include "terminal/terminal_receive.h"

namespace korvel::app {

class TKorvelClass {
public:
    explicit TKorvelClass(UserInterface& ui);
    ~TKorvelClass();
    TKorvelClass(const TKorvelClass&) = delete;
    TKorvelClass& operator=(const TKorvelClass&) = delete;

    // The connected device; null while disconnected.
    std::unique_ptr<FT_Device> Device;
    // The user's UART speed, bit/s.
    int32_t BaudRate = 9600;
    // The stop request for a running programming.
    bool AbortRequested = false;
    // Where "Руководство пользователя" looks for the guide, at each choice; a
    // test puts its own places here.
    std::function<platform::GuideSearch()> FindGuide = platform::FindGuide;

    // --- Event handlers.
    void FormCreate(Cid sender);
    void FormCloseQuery(Cid sender, bool& canClose);
    void FormDestroy(Cid sender);
    void MenuItemConnectionClick(Cid sender);
    void MenuItemConnectionConnectDeviceClick(Cid sender);
    void MenuItemConnectionDisconnectClick(Cid sender);
    // A board on another machine, behind a network serial server: asks for host:port.
    void MenuItemConnectionNetworkClick(Cid sender);
    void MenuItemConnectionSimPanelClick(Cid sender);
    // Opens the debugger panel over the virtual board's processor.
    void MenuItemConnectionDebuggerClick(Cid sender);
    void N42341Click(Cid sender);
    void MenuItemConnectionUARTSpeedCustomClick(Cid sender);
    void MenuItemConnectionExitClick(Cid sender);
    void MenuItemOperationResetClick(Cid sender);
    void MenuItemOperationChipEraseClick(Cid sender);
    void MenuItemOperationFlashClick(Cid sender);
    void ButtonCancelFlashingClick(Cid sender);
    void MenuItemTerminalClearClick(Cid sender);
    void MenuItemTerminalSaveClick(Cid sender);
    void MenuItemTerminalLiveLogClick(Cid sender);
    void MenuItemTerminalSendFileClick(Cid sender);
    void N15Click(Cid sender);
    // Opens the user's guide in the system's browser, or says where it was looked for.
    void MenuItemHelpGuideClick(Cid sender);
    void TimerQueueReaderTimer(Cid sender);
    void ButtonSerialSendClick(Cid sender);
    // `key` is a virtual key code; a handler that sets it to 0 consumes the key.
    void EditSerialMessageKeyDown(Cid sender, int& key, ShiftState shift);

    // --- Operations.
    // One time-stamped line in the log pane; the message is never a format.
    void LogMessage(const std::string& message);
    // The virtual board the program enabled (null: none); connecting to it
    // brings its panel.
    void SetSimulator(std::shared_ptr<sim::SimControls> simulator) { simulator_ = std::move(simulator); }
    // After a failure's line: why, as the system told it, when it did.
    void LogCause(const FT_OsError& error);
    // A device call's failure: the status line, then the cause.
    void LogFailure(const char* what, FTDEV_STATUS status);
    // serialNumber: narrow (Windows-1251) bytes; with `byPath`, a device's
    // path (a network port's "rfc2217://host:port") in its place.
    void ConnectDevice(const std::string& serialNumber, bool byPath = false);
    void DisconnectDevice();
    void ClearDeviceMenu();
    void RebuildDeviceMenu();

    // --- Serial terminal (Korvel2_terminal.cpp).
    // Appends the rendering of received bytes (raw, NULs included, any length;
    // a NUL hides the rest of its 120-byte piece) by the terminal settings of
    // the moment.
    void TerminalAppend(std::string_view chunk);
    // Saves the terminal's text to `name` (UTF-8 path) as "Сохранить" does
    // once its dialog has closed; a failure is logged.
    void SaveTerminal(const std::string& name);

    // --- Control lines, operation mode and the loader's sign-on and erase
    // (Korvel2_operations.cpp).
    // The first failing line call's status.
    FTDEV_STATUS ResetTarget();
    void DownloadLineOn();
    void DownloadLineOff();
    void EnterDownloadMode();
    void BeginOperation();
    void EndOperation();
    // True when the loader acknowledged the erase, still in operation mode;
    // on false the reason is logged and operation mode has been left.
    bool SignOnAndErase();

private:
    void ApplySpeed(int32_t speed);
    // Logs a failed save of the virtual board's flash, once.
    void ReportSimulatorFlash();
    // Stops the live log after a failed write, with one log line.
    void LiveLogFailed();
    // Takes what the receive queue holds, as one tick does.
    void ReceiveWaiting();
    // "Отправить файл...": one piece per tick, the window locked but live.
    void SendFilePiece();
    // Unlocks the window; `message` (if any) is logged.
    void EndFileSend(const std::string& message);
    // The port reported a hang-up or an I/O error: the board is gone. With
    // "Переподключаться автоматически" marked, the window watches for it.
    void DeviceLost();
    // The opened Device configured, logged with `logFormat` (one %s for the
    // name) and the window connected.
    void EnterConnected(const char* logFormat);
    // One receive tick while disconnected: looks for the board that went away
    // now and then, and connects to it again when it is back.
    void WatchForReturn();

    UserInterface& ui_;
    std::string timeSeparator_;
    std::string networkAddress_;  // the last host:port typed, offered again
    // The virtual board's controls while it is the connected device.
    std::shared_ptr<sim::SimControls> simulator_;
    // The virtual board's controls while it is the connected device.
    std::shared_ptr<sim::SimControls> simControls_;
    // The debugger panel's model while the panel is open.
    std::unique_ptr<DebugPanelModel> debugger_;
    // The HEX file last written into the board from this window: the
    // debugger finds its .cdb and sources beside it.
    std::optional<std::filesystem::path> programFile_;
    // Set while an operation writes programFile_ into the board.
    bool writingProgram_ = false;
    void CloseDebugger();
    // What the board sent on its way to the pane; its live log is
    // "Записывать в файл...", open while the item is marked.
    korvel::terminal::ReceivedText received_;
    korvel::terminal::LiveLog& liveLog_ = received_.Log();
    // The lines sent from the edit, for Up and Down.
    korvel::terminal::SendHistory history_;
    struct FileSend {
        std::string name;   // UTF-8, for the log
        std::string bytes;  // the whole file, as it is
        size_t sent = 0;
    };
    std::optional<FileSend> fileSend_;
    // The serial number of the board that went away, while watching for it.
    std::optional<std::string> reconnectSerial_;
    int watchTicks_ = 0;
};

}  // namespace korvel::app
