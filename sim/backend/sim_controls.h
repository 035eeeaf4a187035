// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a program that enabled the virtual board keeps of it: the controls of
// the simulated chip (the panel's and the CLI's one way to touch it), the
// board's flash file failures and, for a debugger, the processor model. Only
// interfaces: the window's logic uses them without linking the simulator.
// Texts are UTF-8.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::sim {

class Aduc842Cpu;

// The virtual board's serial number: the key it is listed and opened by.
inline constexpr char kSimulatorSerial[] = "KVSIM842";
// Said on connecting to a virtual board whose program memory is erased.
inline constexpr char kSimulatorProgramEmptyLine[] = "Виртуальный стенд: память программ пуста, программа не запущена.";

inline bool IsSimulatorSerial(std::string_view serialNumber) { return serialNumber == kSimulatorSerial; }

// The virtual board's pins, analog inputs and outputs, as the panel shows them.
struct SimPanelState {
    bool running = false;  // the processor model runs a user program
    double coreClockHz = 0.0;
    std::array<uint8_t, 4> pins{};       // P0..P3 levels
    std::array<uint8_t, 4> pulledLow{};  // pins held low from outside
    bool supplyLow = false;              // below the power supply monitor's trip point
    uint8_t spiInput = 0xFF;             // what a SPI transfer shifts in
    std::array<double, 8> adcVolts{};
    std::array<double, 2> dacVolts{};
    std::array<double, 2> pwmDuty{};  // 0..1, negative when off
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    std::vector<std::string> notModelled;  // "Виртуальный стенд: ... не моделируется"
};

// The processor held still for a debugger: the board's clock goes on, the
// program does not, and bytes that reach the UART wait in SBUF as on a halted
// chip. Each Step call hands the debugger the processor for one action; what
// the UART sends meanwhile goes on the wire to the host as the program's own
// output. The hold ends when the object goes.
class ProcessorHold {
public:
    virtual ~ProcessorHold() = default;
    // Runs `action` on the processor; false, without running it, while the
    // chip runs no program of the model's (reset held, the loader, an erased
    // flash).
    virtual bool Step(const std::function<void(Aduc842Cpu&)>& action) = 0;
};

class SimControls {
public:
    virtual ~SimControls() = default;
    virtual SimPanelState State() = 0;
    virtual void SetAdcVolts(int channel, double volts) = 0;
    virtual void SetPinLow(int port, int bit, bool low) = 0;
    virtual void SetSupplyLow(bool low) = 0;
    virtual void SetSpiInput(uint8_t byte) = 0;
    // Each port write of the firmware: port, pin levels, simulated seconds.
    virtual void WatchPorts(std::function<void(int port, uint8_t pins, double seconds)> watcher) = 0;
    // Each "not modelled" line: those given already at once, then each as it first comes.
    virtual void WatchNotes(std::function<void(const std::string&)> watcher) = 0;
    // The board's last failure to save its flash file (a Russian log line),
    // once; empty when all went well.
    virtual std::string TakeFlashError() = 0;
    // Whether the program memory is erased: the chip then runs nothing and
    // sends nothing (a stand-in program given instead of the flash's is never empty).
    virtual bool ProgramEmpty() = 0;
    // Holds the processor still until the hold goes; one hold at a time (null
    // while another is held).
    virtual std::unique_ptr<ProcessorHold> HoldProcessor() = 0;
    // What the chip tells about the program's run so far ("Диагноз: ..."
    // lines, see sim/diagnose), given the host line's speed and how many
    // bytes reached the host; none while the model runs no program.
    virtual std::vector<std::string> Findings(uint32_t hostBaud, uint64_t bytesReceived) {
        (void)hostBaud, (void)bytesReceived;
        return {};
    }
};

}  // namespace korvel::sim
