#pragma once
// The virtual board's pins, analog inputs and outputs, for the panel and the
// CLI: the one way above the device layer to touch the simulated chip. Texts
// are UTF-8.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel::sim {
class Board;
}

namespace korvel::device {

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

// True for the serial number the virtual board is listed by.
bool IsSimulatorSerial(const std::string& serialNumber);
// The controls of the enabled simulator; null when there is none. They come
// through the simulator's notes, so a program without the simulator links.
std::shared_ptr<SimControls> SimulatorControls();
// Controls over a board; only the simulator's own library defines it.
std::shared_ptr<SimControls> MakeSimControls(std::shared_ptr<sim::Board> board);

// "CH=VOLTS" (CH 0-7) and "Pn.b=0|1"; false when the text is not one.
bool ParseAdcSetting(const std::string& text, int& channel, double& volts);
bool ParsePinSetting(const std::string& text, int& port, int& bit, bool& low);

}  // namespace korvel::device
