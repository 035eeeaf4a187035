// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window and the CLI learn from the virtual board, asked without
// depending on the simulator: the simulator's backend installs the answers
// when it is enabled, and a program without it gets the quiet ones. Texts are
// UTF-8.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel::device {

// The virtual board's serial number: the key it is listed and opened by.
inline constexpr char kSimulatorSerial[] = "KVSIM842";
// Said on connecting to a virtual board whose program memory is erased.
inline constexpr char kSimulatorProgramEmptyLine[] = "Виртуальный стенд: память программ пуста, программа не запущена.";

// The virtual board's pins, analog inputs and outputs, for the panel and the
// CLI: the one way above the device layer to touch the simulated chip.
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
};

struct SimulatorNotes {
    std::function<std::string()> takeFlashError;
    std::function<bool()> programEmpty;
    std::shared_ptr<SimControls> controls;
};

// Installed by the simulator's backend; empty notes take them away.
void SetSimulatorNotes(SimulatorNotes notes);

// True for the serial number the virtual board is listed by.
bool IsSimulatorSerial(const std::string& serialNumber);
// The controls of the enabled simulator; null when there is none.
std::shared_ptr<SimControls> SimulatorControls();
// The enabled board's last failure to save its flash file (a Russian log
// line), once; empty when all went well or no simulator is enabled.
std::string TakeSimulatorFlashError();
// Whether a simulator is enabled and its program memory is erased: its chip
// then runs nothing and sends nothing.
bool SimulatorProgramEmpty();

}  // namespace korvel::device
