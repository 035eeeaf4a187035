#include "target.h"

#include "cp1251.h"
#include "format.h"
#include "registry.h"
#include "serial_backend.h"
#include "sim_backend.h"

namespace korvel::cli {
namespace {

// Opens the target through the backends installed already; null on failure.
DevicePtr Create(const Target& target, FTDEV_STATUS& status) {
    switch (target.kind) {
        case Target::Kind::Simulator:
            return DevicePtr(FT_Device::Create(device::kSimulatorSerial, &status));
        case Target::Kind::Device:
            return DevicePtr(FT_Device::Create(target.key.c_str(), &status));
        case Target::Kind::Port:
            return DevicePtr(FT_Device::CreateForPath(target.key.c_str(), &status));
        case Target::Kind::None:
            break;
    }
    return nullptr;
}

// As the window connects: the user's speed, 8N1, no flow control, 500 ms
// time-outs; then the log line, `format` with the device's name.
DevicePtr Configure(DevicePtr device, const Target& target, int32_t baudRate, ConsoleLog& log,
                    const char* format) {
    device->SetBaudRate(uint32_t(baudRate));
    device->SetDataCharacteristics(8, 0, 0);
    device->SetFlowControl(0, 0, 0);
    device->SetTimeouts(500, 500);
    const std::string name = text::Cp1251ToUtf8(device->GetInfo().Description);
    log.Line(text::Format(format, name.empty() ? target.key.c_str() : name.c_str()));
    return device;
}

}  // namespace

DevicePtr OpenTarget(const Target& target, int32_t baudRate, ConsoleLog& log) {
    FTDEV_STATUS status = FTDEV_OK;
    if (target.kind == Target::Kind::Simulator) {
        device::SimulatorOptions options;
        options.flashFile = target.simulatorFlash;
        options.timing = sim::TimingMode::RealTime;
        std::string error;
        if (!device::EnableSimulator(options, &error)) {
            log.Line(error);
            return nullptr;
        }
    } else {
        device::InstallBackend(device::MakeSerialBackend());
    }
    DevicePtr device = Create(target, status);
    if (!device) {
        log.Line(text::Format("Ошибка подключения: %s", FT_StatusName(status)));
        LogCause(log, FT_Device::LastOpenError());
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
