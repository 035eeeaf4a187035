// SPDX-License-Identifier: GPL-3.0-or-later
// `korvel-cli doctor` on Windows: the first-day checklist of a real board,
// each finding with what to do about it, in Russian. FTDI's library and its
// version, the bridges and their COM ports, ports that another program
// holds, and the compiler the guide's programs are built with.
#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/doctor_report.h"
#include "device/backend.h"
#include "device/os_error.h"
#include "platform/win32/wide.h"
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

void CheckLibrary(Report& findings) {
    findings.Section("Драйвер FTDI (библиотека FTD2XX.DLL)");
    const auto library = ports::win32::D2xxLibrary::Get();
    if (!library) {
        findings.Problem(ports::win32::D2xxLibrary::Notice(),
                         "установить драйвер FTDI (CDM) с сайта ftdichip.com или через «Центр обновления Windows», "
                         "затем переподключить плату.");
        return;
    }
    const std::string version = library->Version();
    findings.Ok("Библиотека найдена: " + library->Path() +
                (version.empty() ? " (версию она не сообщает)." : ", версия " + version + "."));
}

struct Bridge {
    std::string serial;
    std::string description;
    std::string port;  // "COM7", or empty
    bool openElsewhere = false;
};

std::vector<Bridge> CheckBridges(Report& findings, const std::vector<ComPortName>& comPorts) {
    findings.Section("Мосты FTDI");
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
            findings.Ok("Мост FTDI " + (bridge.description.empty() ? "без описания" : bridge.description) +
                        ": серийный номер " + (bridge.serial.empty() ? "не сообщается" : bridge.serial) + ", " + where +
                        how + ".");
            bridges.push_back(std::move(bridge));
        }
    }
    // A machine made ready before any board is attached is ready all the same.
    if (bridges.empty())
        findings.Note("Плата не подключена: мост FTDI не найден.",
                      "чтобы проверить плату, подключить её кабелем USB (лучше прямо к компьютеру, без "
                      "разветвителя), найти её в «Диспетчере устройств» (devmgmt.msc): «Порты (COM и LPT)» — "
                      "USB Serial Port (с жёлтым знаком — установить драйвер FTDI) и запустить korvel-cli doctor "
                      "снова.");
    for (const auto& port : comPorts) {
        if (!port.ftdiSerial.empty()) continue;
        findings.Note("Другой COM-порт " + port.name + "; Korvel откроет его так: korvel-cli ... --port " + port.name +
                      ".");
    }
    return bridges;
}

// Whether another program holds the port: opening it is the only way to ask.
// The port is opened with DTR and RTS released at once, as Korvel opens it.
void CheckPorts(Report& findings, const std::vector<Bridge>& bridges) {
    std::set<std::string> seen;
    findings.Section("Порты");
    for (const auto& bridge : bridges) {
        const std::string name = bridge.port.empty() ? bridge.serial : bridge.port;
        if (!seen.insert(name).second) continue;
        if (bridge.openElsewhere) {
            findings.Problem(name + ": мост занят другой программой.", "закрыть эту программу перед подключением.");
            continue;
        }
        if (bridge.port.empty()) {
            findings.Ok(name + ": мост свободен.");
            continue;
        }
        device::RecordOpenError({});
        std::unique_ptr<device::Port> port;
        const FT_STATUS status = ports::win32::ComPort::Open(bridge.port, device::DeviceEntry{}, port);
        if (status == FT_OK) {
            findings.Ok(name + ": порт свободен.");
            continue;
        }
        const device::OsError error = device::LastOpenError();
        findings.Problem(name + ": порт не открывается.", device::CauseLine(error));
    }
}

// The compiler the guide's programs are built with; Korvel itself does without.
void CheckCompiler(Report& findings) {
    findings.Section("Компилятор SDCC");
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = ::SearchPathW(nullptr, L"sdcc.exe", nullptr, DWORD(path.size()), path.data(), nullptr);
    if (length == 0 || length >= path.size()) {
        findings.Note(
            "SDCC не найден в PATH: программы для платы на этой машине не собрать (прошивать готовые "
            "можно).",
            "установить SDCC для Windows (sdcc.sourceforge.net) с галочкой «Add to PATH».");
        return;
    }
    path.resize(length);
    findings.Ok("SDCC найден: " + platform::Utf8(path) + ".");
}

}  // namespace

int RunDoctor(const Options& options) {
    std::vector<Finding> list;
    Report findings(list);
    CheckLibrary(findings);
    const auto comPorts = ports::win32::ListComPorts();
    const auto bridges = CheckBridges(findings, comPorts);
    CheckPorts(findings, bridges);
    CheckCompiler(findings);
    return PrintFindings(list, options,
                         "Помните: открытие COM-порта в Windows может на миг поднять DTR, поэтому подключение через "
                         "COM-порт перезапускает программу платы.");
}

}  // namespace korvel::cli
