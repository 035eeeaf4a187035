#include "target.h"

#include <mutex>

#include "cp1251.h"
#include "device/line_setup.h"
#include "format.h"
#include "log_line.h"
#include "registry.h"
#include "rfc2217.h"
#include "serial_backend.h"
#include "sim_backend.h"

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
            if (!device::EnableSimulator(options, &error)) {
                log.Line(error);
                if (unusableArgument) *unusableArgument = true;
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
