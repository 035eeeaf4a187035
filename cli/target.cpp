#include "target.h"

#include "cp1251.h"
#include "device/line_setup.h"
#include "format.h"
#include "log_line.h"
#include "registry.h"
#include "serial_backend.h"
#include "sim_backend.h"
#include "sim_controls.h"

#include <array>

namespace korvel::cli {

namespace {

// The pins and inputs the command line sets, and what the board says back.
void WireSimulator(const Target& target, device::SimControls& controls, ConsoleLog& log) {
    for (const auto& [channel, volts] : target.simulatorAdc) controls.SetAdcVolts(channel, volts);
    for (const auto& pin : target.simulatorPins) controls.SetPinLow(pin.port, pin.bit, pin.low);
    controls.WatchNotes([&log](const std::string& note) { log.Line(note); });
    if (!target.simulatorPorts) return;
    controls.WatchPorts([&log, last = std::array<int, 4>{-1, -1, -1, -1}](int port, uint8_t pins, double seconds) mutable {
        if (last[port & 3] == pins) return;
        last[port & 3] = pins;
        log.Line(text::Format("P%d = %02X (%.6f с)", port, pins, seconds));
    });
}

}  // namespace

DevicePtr OpenTarget(const Target& target, int32_t baudRate, ConsoleLog& log, bool* unusableArgument) {
    if (unusableArgument) *unusableArgument = false;
    FTDEV_STATUS status = FTDEV_OK;
    DevicePtr device;
    switch (target.kind) {
        case Target::Kind::Simulator: {
            device::SimulatorOptions options;
            options.flashFile = target.simulatorFlash;
            options.timing = sim::TimingMode::RealTime;
            std::string error;
            const auto board = device::EnableSimulator(options, &error);
            if (!board) {
                log.Line(error);
                if (unusableArgument) *unusableArgument = true;
                return nullptr;
            }
            WireSimulator(target, *device::MakeSimControls(board), log);
            device.reset(FT_Device::Create(device::kSimulatorSerial, &status));
            break;
        }
        case Target::Kind::Device:
            device::InstallBackend(device::MakeSerialBackend());
            device.reset(FT_Device::Create(target.key.c_str(), &status));
            break;
        case Target::Kind::Port:
            device::InstallBackend(device::MakeSerialBackend());
            device.reset(FT_Device::CreateForPath(target.key.c_str(), &status));
            break;
        case Target::Kind::None:
            return nullptr;
    }
    if (!device) {
        log.Line(text::Format("Ошибка подключения: %s", FT_StatusName(status)));
        LogCause(log, FT_Device::LastOpenError());
        return nullptr;
    }
    SetUpConnectedLine(*device, uint32_t(baudRate));
    const std::string name = text::QuotedText(text::Cp1251ToUtf8(device->GetInfo().Description));
    log.Line(text::Format("Подключено: %s", name.empty() ? target.key.c_str() : name.c_str()));
    return device;
}

}  // namespace korvel::cli
