// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversation with the ADuC842's ROM loader: control lines, sign-on,
// erase, writing the records, reset. The window and the command line drive the
// same code; each supplies an OperationHost for the log, the progress display,
// the message pump and the stop request.
#include <cstdint>
#include <string>
#include <vector>

#include "device/Ftdevice.h"
#include "programmer/hex_file.h"

namespace korvel::programmer {

constexpr uint32_t LOADER_BAUD_RATE = 9600;
constexpr int kLineStepMs = 20;  // each step of the reset and download-mode sequences
constexpr int kEraseReplyWaitMs = 100;
constexpr uint32_t kSignOnLength = 25;
constexpr size_t kSignOnShown = 14;

class OperationHost {
public:
    virtual ~OperationHost() = default;
    virtual void LogMessage(const std::string& utf8) = 0;
    // Locks the caller's controls with the line at LOADER_BAUD_RATE; EndOperation
    // restores the user's speed and unlocks.
    virtual void BeginOperation() = 0;
    virtual void EndOperation() = 0;
    // One pass over pending user events (cancel, close).
    virtual void ProcessMessages() = 0;
    virtual void Sleep(int milliseconds) = 0;
    // The user's stop request, asked after each written record.
    virtual bool StopRequested() const = 0;
    // Forgets the request: a new run starts, or this one has obeyed it.
    virtual void ForgetStopRequest() = 0;
    // A stop that came while the loader was being signed on to and must keep
    // the chip from being erased (Ctrl+C on the command line; the window's
    // cancel button is only seen in its message passes).
    virtual bool StopBeforeErase() const { return false; }
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // The programming run's status text (empty clears it), shown at once.
    virtual void SetProgressText(const std::string& utf8) = 0;
    // The data bytes each step of the progress carries (a record, a page),
    // told before the writing starts; for hosts that show a byte rate.
    virtual void SetProgressItemBytes(std::vector<int> /*bytes*/) {}
};

// A failed device call as the log shows it: the status line, then the cause
// the system gave (none for silence).
void LogFailure(FT_Device& device, OperationHost& host, const char* what, FTDEV_STATUS status);

// "Устройство отключено: %s" with the device's name, as the terminal says it.
std::string DeviceGoneLine(const FT_Device& device);

// One reset pulse on DTR: the chip restarts into the program in its flash.
// Returns the first failing line call's status (the pulse is still finished).
FTDEV_STATUS ResetTarget(FT_Device& device, OperationHost& host);

// Resets the chip with RTS held, so that it starts its loader. Whatever the
// board sent before the reset is dropped while the chip is held in reset, so
// that the sign-on is read clean.
void EnterDownloadMode(FT_Device& device, OperationHost& host);

// What an erase clears: program memory (C), or program and data memory (A).
enum class EraseScope { Program, All };

// Enters operation mode, signs on to the loader and erases the chip. True when
// the loader acknowledged the erase (still in operation mode); on false the
// reason is logged and operation mode has been left.
bool SignOnAndErase(FT_Device& device, OperationHost& host, EraseScope scope = EraseScope::Program);

// The chip erase command after the device check: erase, reset, unlock, log.
// True when the chip was erased; on false the reason has been logged.
bool ChipErase(FT_Device& device, OperationHost& host, EraseScope scope = EraseScope::Program);

enum class FlashOutcome { Succeeded, Failed, Stopped };

// The loader's bit rates for fast mode; 0 keeps its own 9600 bit/s.
constexpr uint32_t kFastBaudRate = 115200;
constexpr uint32_t kFastBaudRateSlow = 57600;
// Opt-in: not every loader is known to keep up with it.
constexpr uint32_t kFastBaudRateHigh = 230400;

struct FlashOptions {
    // Fast mode: after the erase the loader is switched to this rate (B) and
    // programmed in 256-byte pages (Q). A loader that refuses the switch, or
    // does not answer it, gets the run again from the download-mode entry at
    // 9600 bit/s with one W packet a record; so does one that takes the switch
    // but does not acknowledge the first page, except that from
    // kFastBaudRateHigh the run is tried at kFastBaudRate first.
    uint32_t fastBaudRate = 0;
};

// Programs validated records: erase, write each with acknowledgement and
// progress, stop on request, reset into the new program on success; the
// success line is followed by one with the time taken and the mode.
FlashOutcome Flash(FT_Device& device, OperationHost& host, const std::vector<HexRecord>& records,
                   const FlashOptions& options = {});

// Writes validated records of data memory (addresses 0 to 0xFFF): erase of
// program and data memory (the loader's only erase of data memory), a 4-byte
// page at a time (E), then the reset.
FlashOutcome FlashData(FT_Device& device, OperationHost& host, const std::vector<HexRecord>& records);

}  // namespace korvel::programmer
