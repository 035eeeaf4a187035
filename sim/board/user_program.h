// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What runs on the chip when it leaves reset without the download line: the
// user program. The board talks to it only through this interface, so that a
// stand-in firmware and the processor model running the flash take the same
// place.
#include <cstdint>
#include <optional>

#include "sim/board/flash.h"
#include "sim/board/sim_time.h"
#include "sim/board/uart_wire.h"

namespace korvel::sim {

// The chip's serial transmitter as the program sees it.
class UartTx {
public:
    virtual ~UartTx() = default;
    // Queues a byte in the program's Format(); it goes out at `at` or as soon
    // as the earlier bytes have.
    virtual void Send(uint8_t byte, SimTime at) = 0;
    // The same in a format of the sender's own: a processor's UART, clocked by
    // its timers, gives each frame its bit rate.
    virtual void Send(uint8_t byte, SimTime at, const UartFormat& format) = 0;
    // The same from the processor's own UART, which has no queue: a frame
    // still going out at `at` was cut short by this one.
    virtual void Shift(uint8_t byte, SimTime at, const UartFormat& format) { Send(byte, at, format); }
    // When the transmitter can start the next byte.
    virtual SimTime FreeAt() const = 0;
};

class UserProgram {
public:
    virtual ~UserProgram() = default;

    // The chip left reset into the user program at `at`. Everything the
    // program knew before is forgotten.
    virtual void Reset(const Flash& flash, SimTime at, UartTx& tx) = 0;
    // The chip's UART received a byte at `at`, as it made it out at Format().
    virtual void Receive(const WireByte& byte, SimTime at, UartTx& tx) = 0;
    // Called at the time NextWake() gave and before a frame from the host
    // arrives, never later than the board's clock.
    virtual void Advance(SimTime to, UartTx& tx) { (void)to, (void)tx; }
    // When the program next wants Advance() to act by itself, given when its
    // transmitter is free; none for a program that only answers what it receives.
    virtual std::optional<SimTime> NextWake(SimTime txFreeAt) const {
        (void)txFreeAt;
        return std::nullopt;
    }
    // The chip's UART speed and format, given the host's: a firmware that
    // adapts to the host returns `host`.
    virtual UartFormat Format(const UartFormat& host) const = 0;
    // True when no one waits for what the program sends: the board's instant
    // mode then does not let time run just to let it finish.
    virtual bool Background() const { return false; }
    // True for a program that runs by itself and whose output the host
    // watches as it comes (a firmware in the terminal): in instant mode a
    // poll of the host's empty receive queue stands for the host's poll
    // period, and the clock runs that long.
    virtual bool RunsWhilePolled() const { return false; }
    // The board will not run the program up to `at` (real time left it far
    // behind while the host was silent): it carries on from `at` as if it had
    // been paused until then. Programs that cost nothing to run ignore it.
    virtual void SkipTo(SimTime at) { (void)at; }
};

}  // namespace korvel::sim
