#include "target.h"

#include "cp1251.h"
#include "device/line_setup.h"
#include "format.h"
#include "log_line.h"
#include "registry.h"
#include "serial_backend.h"
#include "sim_backend.h"

namespace korvel::cli {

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
