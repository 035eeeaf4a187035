// SPDX-License-Identifier: GPL-3.0-or-later
// `korvel-cli list`: the attached boards.
#include <cstdio>

#include "cli/commands.h"
#include "cli/json_event.h"
#include "device/Ftdevice.h"
#include "device/registry.h"
#include "platform/console.h"
#include "ports/port_backends.h"
#include "sim/backend/sim_backend.h"
#include "text/cp1251.h"

namespace korvel::cli {

// Lists the attached boards as JSON events or as tab-separated serial number, description and
// path. The port backends, and the simulator if asked for, are set up before the listing that
// relies on them. Serial numbers and descriptions arrive in CP1251 and are turned into UTF-8 on
// the way out; paths go out as they are.
int RunList(const Options& options) {
    ports::InstallPortBackends();
    if (options.simulatorListed) {
        sim::SimulatorOptions simulator;
        simulator.timing = sim::TimingMode::Instant;
        sim::EnableSimulator(simulator);
    }
    std::vector<device::DeviceEntry> entries;
    const FT_STATUS status = device::ListDevicesWithPaths(entries);
    // Taken before the status is looked at, so the notices are shown even when the listing failed.
    for (const std::string& notice : device::TakeBackendNotices()) platform::WriteText(stderr, notice + "\n");
    if (status != FT_OK) {
        const std::string line = FT_StatusLine("Не удалось получить список устройств", status);
        if (options.json)
            JsonEvent("result", "").Add("result", "failed").Add("message", line).Write();
        else
            platform::WriteText(stderr, "korvel-cli: " + line + "\n");
        return kExitFailed;
    }
    if (options.json) {
        for (const auto& e : entries)
            JsonEvent("device", text::Cp1251ToUtf8(e.serialNumber))
                .Add("description", text::Cp1251ToUtf8(e.description))
                .Add("port", e.path)
                .Write();
        return kExitOk;
    }
    // No boards is not a failure: the notice goes to standard error, and standard output stays
    // empty for a script that reads the rows.
    if (entries.empty()) {
        platform::WriteText(stderr, "Не найдены устройства\n");
        return kExitOk;
    }
    for (const auto& e : entries) {
        platform::WriteText(stdout, text::Cp1251ToUtf8(e.serialNumber) + "\t" + text::Cp1251ToUtf8(e.description) +
                                        "\t" + e.path + "\n");
    }
    return kExitOk;
}

}  // namespace korvel::cli
