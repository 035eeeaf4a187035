#include "target.h"

#include <mutex>

#include "cp1251.h"
#include "format.h"
#include "registry.h"
#include "rfc2217.h"
#include "serial_backend.h"
#include "sim_backend.h"
#include "system_reason.h"

namespace korvel::cli {

void InstallPortBackends() {
    // Once, however many boards are opened: a second serial backend would list every bridge twice.
    static std::once_flag once;
    std::call_once(once, [] {
        device::InstallBackend(device::MakeRfc2217Backend());
        device::InstallBackend(device::MakeSerialBackend());
    });
}

std::string BoardName(const Target& target) {
    return target.kind == Target::Kind::Simulator ? "simulator" : target.key;
}

std::string LogSystemReason(ConsoleLog& log) {
    std::string reason = device::TakeSystemReason();
    if (!reason.empty()) log.Line(text::Format("Соединение потеряно: %s", reason.c_str()));
    return reason;
}

DevicePtr OpenTarget(const Target& target, int32_t baudRate, ConsoleLog& log) {
    FTDEV_STATUS status = FTDEV_OK;
    device::TakeSystemReason();  // only this opening's reason counts
    DevicePtr device;
    switch (target.kind) {
        case Target::Kind::Simulator: {
            device::SimulatorOptions options;
            options.flashFile = target.simulatorFlash;
            options.timing = sim::TimingMode::RealTime;
            std::string error;
            if (!device::EnableSimulator(options, &error)) {
                log.Line(error);
                return nullptr;
            }
            device.reset(FT_Device::Create(device::kSimulatorSerial, &status));
            break;
        }
        case Target::Kind::Device:
            InstallPortBackends();
            device.reset(FT_Device::Create(target.key.c_str(), &status));
            break;
        case Target::Kind::Port:
            InstallPortBackends();
            device.reset(FT_Device::CreateForPath(target.key.c_str(), &status));
            break;
        case Target::Kind::None:
            return nullptr;
    }
    if (!device) {
        const std::string reason = device::TakeSystemReason();
        log.Line(reason.empty() ? text::Format("Ошибка подключения: %s", FT_StatusName(status))
                                : text::Format("Ошибка подключения: %s (%s)", FT_StatusName(status), reason.c_str()));
        return nullptr;
    }
    // As the window connects: the user's speed, 8N1, no flow control, 500 ms time-outs.
    device->SetBaudRate(uint32_t(baudRate));
    device->SetDataCharacteristics(8, 0, 0);
    device->SetFlowControl(0, 0, 0);
    device->SetTimeouts(500, 500);
    const std::string name = text::Cp1251ToUtf8(device->GetInfo().Description);
    log.Line(text::Format("Подключено: %s", name.empty() ? target.key.c_str() : name.c_str()));
    return device;
}

}  // namespace korvel::cli
