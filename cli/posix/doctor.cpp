// `korvel-cli doctor`: the first-day checklist of a real board on Linux, each
// finding with what to do about it, in Russian.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "device/backend.h"
#include "device/os_error.h"
#include "platform/port_owner.h"
#include "ports/posix/usb_sysfs.h"

namespace korvel::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRuleName = "70-korvel-ft232r.rules";
constexpr const char* kRuleDirs[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/lib/udev/rules.d",
                                     "/usr/lib/udev/rules.d"};

struct Findings {
    int problems = 0;
    void Good(const std::string& line) { std::printf("  [ok] %s\n", line.c_str()); }
    void Bad(const std::string& line, const std::string& todo) {
        ++problems;
        std::printf("  [!!] %s\n       Что делать: %s\n", line.c_str(), todo.c_str());
    }
    void Note(const std::string& line) { std::printf("       %s\n", line.c_str()); }
};

std::string UserName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_name : std::to_string(::getuid());
}

std::string GroupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

bool InGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

std::string Mode(mode_t mode) {
    std::string text = S_ISCHR(mode) ? "c" : "-";
    const char letters[] = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

// Names of running programs, from /proc.
std::set<std::string> RunningPrograms() {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        std::string name;
        std::getline(std::ifstream(process.path() / "comm"), name);
        if (!name.empty()) names.insert(name);
    }
    return names;
}

void CheckGroup(Findings& findings, const std::vector<std::string>& nodes) {
    std::printf("Доступ пользователя к последовательным портам\n");
    if (::geteuid() == 0) {
        findings.Good(
            "Запущено от имени суперпользователя: доступ есть к любому порту (обычному пользователю "
            "нужна группа или правило udev).");
        return;
    }
    // The group that owns the ports found, else the one Debian gives them.
    std::set<gid_t> owners;
    for (const auto& node : nodes) {
        struct stat info {};
        if (::stat(node.c_str(), &info) == 0 && info.st_gid != 0) owners.insert(info.st_gid);
    }
    if (owners.empty())
        if (const group* dialout = ::getgrnam("dialout")) owners.insert(dialout->gr_gid);
    const std::string user = UserName();
    for (const gid_t gid : owners) {
        const std::string name = GroupName(gid);
        if (InGroup(gid))
            findings.Good("Пользователь " + user + " состоит в группе " + name + ".");
        else
            findings.Bad("Пользователь " + user + " не состоит в группе " + name + ", которой принадлежат порты.",
                         "sudo usermod -aG " + name + " " + user +
                             ", затем выйти из системы и войти снова (членство действует с нового входа); "
                             "или установить правило udev (см. ниже).");
    }
}

std::vector<std::string> CheckBridges(Findings& findings) {
    std::printf("Мосты USB-UART\n");
    std::vector<std::string> nodes;
    bool ftdi = false;
    for (const auto& tty : device::ListUsbTtys("/sys")) {
        const std::string node = "/dev/" + tty.ttyName;
        nodes.push_back(node);
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", tty.vendorId, tty.productId);
        const std::string serial =
            tty.serialNumber.empty() ? "без серийного номера" : "серийный номер " + tty.serialNumber;
        if (tty.vendorId == device::kFtdiVendor) {
            ftdi = true;
            findings.Good("Мост FTDI " + node + ": " + tty.product + " (" + ids + ", " + serial + ").");
        } else {
            findings.Note("Другой мост USB-UART " + node + ": " + tty.product + " (" + ids +
                          "); Korvel откроет его "
                          "так: korvel-cli ... --port " +
                          node + ".");
        }
    }
    if (!ftdi)
        findings.Bad("Мост FTDI не найден.",
                     "подключить плату кабелем USB (лучше прямо к компьютеру, без разветвителя) и проверить "
                     "вывод «sudo dmesg | tail»: там должен появиться ftdi_sio и ttyUSB.");
    return nodes;
}

void CheckPorts(Findings& findings, const std::vector<std::string>& nodes) {
    if (nodes.empty()) return;
    std::printf("Порты\n");
    for (const auto& node : nodes) {
        struct stat info {};
        if (::stat(node.c_str(), &info) != 0) {
            findings.Bad(node + ": узла устройства нет.", "переподключить плату; проверить правила udev.");
            continue;
        }
        const passwd* owner = ::getpwuid(info.st_uid);
        const std::string line = node + ": владелец " + (owner ? owner->pw_name : std::to_string(info.st_uid)) + ":" +
                                 GroupName(info.st_gid) + ", права " + Mode(info.st_mode);
        const std::string holder = platform::PortHolder(node);
        if (::access(node.c_str(), R_OK | W_OK) != 0)
            findings.Bad(line + ", доступа нет.", "вступить в группу " + GroupName(info.st_gid) +
                                                      " или установить правило udev (см. выше и ниже).");
        else if (!holder.empty())
            findings.Bad(line + ", порт занят: " + holder + ".", "закрыть эту программу перед подключением.");
        else
            findings.Good(line + ", доступ есть, порт свободен.");
    }
}

void CheckGrabbers(Findings& findings) {
    std::printf("Программы, которые могут захватить порт\n");
    const auto running = RunningPrograms();
    if (running.count("brltty"))
        findings.Bad("Запущен brltty: он забирает себе многие мосты USB-UART, и порт пропадает.",
                     "sudo apt remove brltty (если шрифт Брайля не нужен).");
    else
        findings.Good("brltty не запущен.");
    if (running.count("ModemManager"))
        findings.Bad("Запущен ModemManager: он опрашивает новые порты как модемы и мешает первым секундам работы.",
                     "установить правило udev Korvel (оно велит ModemManager не трогать мост) или "
                     "sudo systemctl disable --now ModemManager.");
    else
        findings.Good("ModemManager не запущен.");
}

void CheckRule(Findings& findings) {
    std::printf("Правило udev\n");
    for (const char* dir : kRuleDirs) {
        std::error_code error;
        if (fs::exists(fs::path(dir) / kRuleName, error)) {
            findings.Good(std::string("Правило установлено: ") + dir + "/" + kRuleName + ".");
            return;
        }
    }
    findings.Bad(std::string("Правило ") + kRuleName + " не установлено.",
                 std::string("sudo cp packaging/udev/") + kRuleName +
                     " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger, "
                     "затем переподключить плату.");
}

}  // namespace

int RunDoctor(const Options&) {
    Findings findings;
    const auto nodes = CheckBridges(findings);
    CheckGroup(findings, nodes);
    CheckPorts(findings, nodes);
    CheckGrabbers(findings);
    CheckRule(findings);
    std::printf("\n%s\n", findings.problems ? "Есть что исправить: см. строки с [!!]." : "Всё готово к работе.");
    std::printf(
        "Помните: открытие порта в Linux на миг поднимает DTR, поэтому подключение перезапускает "
        "программу платы.\n");
    return findings.problems ? kExitFailed : kExitOk;
}

}  // namespace korvel::cli
