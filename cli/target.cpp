// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/target.h"

#include <array>

#include "device/line_setup.h"
#include "device/registry.h"
#include "platform/path.h"
#include "ports/port_backends.h"
#include "sim/backend/sim_backend.h"
#include "text/cp1251.h"
#include "text/format.h"
#include "text/log_line.h"

namespace korvel::cli {
namespace {

// Opens the target through the backends installed already; null on failure.
DevicePtr Create(const Target& target, FTDEV_STATUS& status) {
    switch (target.kind) {
        case Target::Kind::Simulator: return DevicePtr(FT_Device::Create(sim::kSimulatorSerial, &status));
        case Target::Kind::Device: return DevicePtr(FT_Device::Create(target.key.c_str(), &status));
        case Target::Kind::Port: return DevicePtr(FT_Device::CreateForPath(target.key.c_str(), &status));
        case Target::Kind::None: break;
    }
    return nullptr;
}

// As the window connects; then the log line, `format` with the device's name.
// Null (logged) when the port would not take the speed.
DevicePtr Configure(DevicePtr device, const Target& target, int32_t baudRate, ConsoleLog& log, const char* format) {
    if (const FTDEV_STATUS speed = SetUpConnectedLine(*device, uint32_t(baudRate), [] { return Interrupted(); });
        speed != FTDEV_OK) {
        log.Line(FT_StatusLine("Ошибка установки скорости", speed));
        LogCause(log, device->LastOsError());
        return nullptr;
    }
    const std::string name = text::QuotedText(text::Cp1251ToUtf8(device->GetInfo().Description));
    log.Line(text::Format(format, name.empty() ? target.key.c_str() : name.c_str()));
    if (const std::string remark = device->SetupRemark(); !remark.empty()) log.Line(remark);
    return device;
}

}  // namespace

// The pins and inputs the command line sets, and what the board says back.
void WireSimulator(const Target& target, sim::SimControls& controls, ConsoleLog& log) {
    for (const auto& [channel, volts] : target.simulatorAdc) controls.SetAdcVolts(channel, volts);
    for (const auto& pin : target.simulatorPins) controls.SetPinLow(pin.port, pin.bit, pin.low);
    controls.WatchNotes([&log](const std::string& note) { log.Line(note); });
    if (!target.simulatorPorts) return;
    controls.WatchPorts(
        [&log, last = std::array<int, 4>{-1, -1, -1, -1}](int port, uint8_t pins, double seconds) mutable {
            if (last[port & 3] == pins) return;
            last[port & 3] = pins;
            log.Line(text::Format("P%d = %02X (%s с)", port, pins, text::Decimal(seconds, 6).c_str()));
        });
}

std::string BoardName(const Target& target) {
    return target.kind == Target::Kind::Simulator ? "simulator" : target.key;
}

DevicePtr OpenTarget(const Target& target, int32_t baudRate, ConsoleLog& log, bool* unusableArgument,
                     std::shared_ptr<sim::SimControls>* simulator) {
    if (unusableArgument) *unusableArgument = false;
    FTDEV_STATUS status = FTDEV_OK;
    if (target.kind == Target::Kind::Simulator) {
        sim::SimulatorOptions options;
        options.flashFile = target.simulatorFlash.empty() ? sim::DefaultSimulatorFlash()
                                                          : platform::PathFromUtf8(target.simulatorFlash);
        options.timing = sim::TimingMode::RealTime;
        const auto enabled = sim::EnableSimulator(options);
        if (!enabled) {
            log.Line(enabled.error());
            if (unusableArgument) *unusableArgument = true;
            return nullptr;
        }
        WireSimulator(target, *enabled.value().controls, log);
        if (simulator) *simulator = enabled.value().controls;
    } else if (target.kind != Target::Kind::None) {
        ports::InstallPortBackends();
    }
    DevicePtr device = Create(target, status);
    if (!device) {
        if (target.kind == Target::Kind::None) return nullptr;
        log.Line(text::Format("Ошибка подключения: %s", FT_StatusName(status)));
        LogCause(log, FT_Device::LastOpenError());
        for (const std::string& notice : device::TakeBackendNotices()) log.Line(notice);
        return nullptr;
    }
    return Configure(std::move(device), target, baudRate, log, "Подключено: %s");
}

DevicePtr ReopenTarget(const Target& target, int32_t baudRate, ConsoleLog& log) {
    FTDEV_STATUS status = FTDEV_OK;
    DevicePtr device = Create(target, status);
    if (!device) return nullptr;
    return Configure(std::move(device), target, baudRate, log, "Переподключено: %s");
}

}  // namespace korvel::cli
