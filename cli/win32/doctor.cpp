// SPDX-License-Identifier: GPL-3.0-or-later
// `korvel-cli doctor` on Windows: the first-day checklist of a real board,
// each finding with what to do about it, in Russian. FTDI's library and its
// version, the bridges and their COM ports, and ports that another program
// holds.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "device/backend.h"
#include "device/os_error.h"
#include "platform/console.h"
#include "ports/win32/com_backend.h"
#include "ports/win32/com_port.h"
#include "ports/win32/com_port_list.h"
#include "ports/win32/d2xx_backend.h"
#include "ports/win32/d2xx_library.h"
#include "text/cp1251.h"

namespace korvel::cli {
namespace {

using ports::win32::ComPortName;

constexpr uint32_t kOpenElsewhere = 1;  // FT_GetDeviceInfoDetail's flag: the bridge is open

void Print(std::string_view text) { platform::WriteText(stdout, text); }

struct Findings {
    int problems = 0;
    void Good(const std::string& line) { Print("  [ok] " + line + "\n"); }
    void Bad(const std::string& line, const std::string& todo) {
        ++problems;
        Print("  [!!] " + line + "\n       Что делать: " + todo + "\n");
    }
    void Note(const std::string& line) { Print("       " + line + "\n"); }
};

void CheckLibrary(Findings& findings) {
    Print("Драйвер FTDI (библиотека FTD2XX.DLL)\n");
    const auto library = ports::win32::D2xxLibrary::Get();
    if (!library) {
        findings.Bad(ports::win32::D2xxLibrary::Notice(),
                     "установить драйвер FTDI (CDM) с сайта ftdichip.com или через «Центр обновления Windows», "
                     "затем переподключить плату.");
        return;
    }
    const std::string version = library->Version();
    findings.Good("Библиотека найдена: " + library->Path() +
                  (version.empty() ? " (версию она не сообщает)." : ", версия " + version + "."));
}

struct Bridge {
    std::string serial;
    std::string description;
    std::string port;  // "COM7", or empty
    bool openElsewhere = false;
};

std::vector<Bridge> CheckBridges(Findings& findings, const std::vector<ComPortName>& comPorts) {
    Print("Мосты FTDI\n");
    auto d2xx = ports::win32::MakeD2xxBackend();
    std::vector<device::DeviceEntry> entries;
    std::vector<device::DeviceEntry> comEntries;
    d2xx->List(entries);
    ports::win32::MakeComBackend(d2xx)->List(comEntries);
    std::vector<Bridge> bridges;
    for (const auto* list : {&entries, &comEntries}) {
        for (const auto& entry : *list) {
            Bridge bridge;
            bridge.serial = text::Cp1251ToUtf8(entry.serialNumber);
            bridge.description = text::Cp1251ToUtf8(entry.description);
            for (const auto& port : comPorts)
                if (port.name == entry.path) bridge.port = port.name;
            bridge.openElsewhere = list == &entries && (entry.flags & kOpenElsewhere);
            const std::string where =
                bridge.port.empty() ? "без COM-порта (только через FTD2XX.DLL)" : "COM-порт " + bridge.port;
            const std::string how = list == &entries ? "" : ", виден только как COM-порт";
            findings.Good("Мост FTDI " + (bridge.description.empty() ? "без описания" : bridge.description) +
                          ": серийный номер " + (bridge.serial.empty() ? "не сообщается" : bridge.serial) + ", " +
                          where + how + ".");
            bridges.push_back(std::move(bridge));
        }
    }
    if (bridges.empty())
        findings.Bad("Мост FTDI не найден.",
                     "подключить плату кабелем USB (лучше прямо к компьютеру, без разветвителя) и найти её в "
                     "«Диспетчере устройств» (devmgmt.msc): «Порты (COM и LPT)» — USB Serial Port; с жёлтым "
                     "знаком — установить драйвер FTDI.");
    for (const auto& port : comPorts) {
        if (!port.ftdiSerial.empty()) continue;
        findings.Note("Другой COM-порт " + port.name + "; Korvel откроет его так: korvel-cli ... --port " + port.name +
                      ".");
    }
    return bridges;
}

// Whether another program holds the port: opening it is the only way to ask.
// The port is opened with DTR and RTS released at once, as Korvel opens it.
void CheckPorts(Findings& findings, const std::vector<Bridge>& bridges) {
    std::set<std::string> seen;
    bool header = false;
    for (const auto& bridge : bridges) {
        if (!header) Print("Порты\n");
        header = true;
        const std::string name = bridge.port.empty() ? bridge.serial : bridge.port;
        if (!seen.insert(name).second) continue;
        if (bridge.openElsewhere) {
            findings.Bad(name + ": мост занят другой программой.", "закрыть эту программу перед подключением.");
            continue;
        }
        if (bridge.port.empty()) {
            findings.Good(name + ": мост свободен.");
            continue;
        }
        device::RecordOpenError({});
        std::unique_ptr<device::Port> port;
        const FT_STATUS status = ports::win32::ComPort::Open(bridge.port, device::DeviceEntry{}, port);
        if (status == FT_OK) {
            findings.Good(name + ": порт свободен.");
            continue;
        }
        const device::OsError error = device::LastOpenError();
        findings.Bad(name + ": порт не открывается.", device::CauseLine(error));
    }
}

}  // namespace

int RunDoctor(const Options&) {
    Findings findings;
    CheckLibrary(findings);
    const auto comPorts = ports::win32::ListComPorts();
    const auto bridges = CheckBridges(findings, comPorts);
    CheckPorts(findings, bridges);
    Print(std::string("\n") +
          (findings.problems ? "Есть что исправить: см. строки с [!!].\n" : "Всё готово к работе.\n"));
    Print(
        "Помните: открытие COM-порта в Windows может на миг поднять DTR, поэтому подключение через COM-порт "
        "перезапускает программу платы.\n");
    return findings.problems ? kExitFailed : kExitOk;
}

}  // namespace korvel::cli
