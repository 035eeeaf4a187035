// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/posix/doctor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "ports/posix/usb_sysfs.h"
#include "text/format.h"

namespace korvel::cli {
namespace {

// Diagnoses a Linux machine for use with a board behind a USB-UART bridge and reports each finding
// in Russian, mostly with the command or action that cures it. Diagnose takes one snapshot of the
// serial ports, the FTDI devices on the bus and the installed udev rule into a Machine, then hands
// it read-only to the checks in turn. Each check opens its own section in the shared Report, and
// RunDoctor prints the collected findings. Facts that belong to one port, such as its mode, its
// group and its udev record, are read by the checks as they go.
constexpr const char* kRuleName = "70-korvel-ft232r.rules";

// Builds the mode the way `ls -l` shows it: 0400 shifted right by the loop index walks from the
// owner's read bit to the others' execute bit. A character device with mode 0660 gives
// "crw-rw----". Whatever isn't a character device gets a leading "-", and the setuid, setgid and
// sticky bits are not shown.
std::string Mode(mode_t mode) {
    std::string text = S_ISCHR(mode) ? "c" : "-";
    const char letters[] = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

// Pads both ids to four hex digits, the form lsusb prints: 0x0403 and 0x6001 give "0403:6001".
std::string Ids(uint16_t vendor, uint16_t product) { return text::Format("%04x:%04x", vendor, product); }

// What the checks share.
struct Machine {
    // Held by reference, so both must outlive the Machine; Diagnose keeps it as a local for that
    // reason.
    const DoctorSystem& system;
    const DoctorUser& user;
    std::vector<ports::posix::UsbTty> ttys;
    // Taken from the bus rather than from the ports, so it can hold a bridge that has no tty at
    // all; CheckBridges depends on that.
    std::vector<FtdiDevice> ftdi;
    std::string rule;  // the installed rule's path, or empty
    // The remedy shared by CheckRule and CheckGrabbers. In the copy variant the reload comes
    // before the trigger, because udev must have read the new rule before the events are replayed;
    // && stops the chain at the first step that fails.
    std::string InstallRule() const {
        if (user.packaged) return "sudo apt install --reinstall korvel-cli, затем переподключить плату.";
        return "sudo cp " + user.shippedRule +
               " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger, "
               "затем переподключить плату.";
    }
    // Compares the USB vendor id alone, so every FTDI product matches, whatever its product id.
    bool Ftdi(const ports::posix::UsbTty& tty) const { return tty.vendorId == 0x0403; }
    // The rule keeps ModemManager off this port.
    bool IgnoredByModemManager(const ports::posix::UsbTty& tty) const {
        // The port's udev record outranks the rule file: a rule installed after the board was
        // plugged in leaves a record without the property, and the answer is false. Only when
        // there is no record does the presence of the rule decide.
        const auto record = system.UdevOf(tty.ttyName);
        return record.found ? record.Has("ID_MM_DEVICE_IGNORE=1") : !rule.empty();
    }
};

// Works in two passes, first over the ports and then over the FTDI devices left without one. Both
// set the same flag, so the closing note about a missing board appears only when neither pass met
// an FTDI bridge.
void CheckBridges(Report& report, const Machine& m) {
    report.Section("Мосты USB-UART");
    bool ftdi = false;
    for (const auto& tty : m.ttys) {
        const std::string node = "/dev/" + tty.ttyName;
        const std::string serial =
            tty.serialNumber.empty() ? "без серийного номера" : "серийный номер " + tty.serialNumber;
        if (m.Ftdi(tty)) {
            ftdi = true;
            report.Ok("Мост FTDI " + node + ": " + tty.product + " (" + Ids(tty.vendorId, tty.productId) + ", " +
                      serial + ").");
        } else {
            report.Note("Другой мост USB-UART " + node + ": " + tty.product + " (" + Ids(tty.vendorId, tty.productId) +
                        "); Korvel откроет его так: korvel-cli ... --port " + node + ".");
        }
    }
    // A bridge on the bus without a port: something claimed it at plug-in,
    // typically brltty, which may have ended since.
    const bool brltty = !m.system.Package("brltty").version.empty() || !m.system.Running("brltty").empty();
    for (const auto& device : m.ftdi) {
        // A device with a tty was already reported in the first pass; skipping it avoids a second
        // finding for the same bridge.
        if (!device.ttys.empty()) continue;
        ftdi = true;
        // Joins the drivers bound to the device, dropping empty names and repeats: two entries of
        // "usbfs" give "usbfs" once. If nothing is left, the message says that no driver is bound.
        std::string drivers;
        for (const auto& driver : device.drivers)
            if (!driver.empty() && drivers.find(driver) == std::string::npos)
                drivers += (drivers.empty() ? "" : ", ") + driver;
        const std::string claimed = drivers.empty() ? "драйвер к нему не привязан" : "им владеет " + drivers;
        report.Problem(
            "Мост FTDI " + device.product + " (" + Ids(0x0403, device.productId) + ", USB " + device.usbPath +
                ") подключён, но порта ttyUSB у него нет: " + claimed +
                (brltty ? "; так бывает, когда мост при подключении забирает brltty." : "."),
            (brltty ? std::string("sudo apt remove brltty (если шрифт Брайля не нужен), затем ") : std::string("")) +
                "переподключить плату; проверить вывод «sudo dmesg | tail».");
    }
    // A machine made ready before any board is attached is ready all the same.
    if (!ftdi)
        report.Note("Плата не подключена: мост FTDI не найден.",
                    "чтобы проверить плату, подключить её кабелем USB (лучше прямо к компьютеру, без разветвителя) "
                    "и запустить korvel-cli doctor снова; в выводе «sudo dmesg | tail» должны появиться ftdi_sio "
                    "и ttyUSB.");
}

void CheckGroup(Report& report, const Machine& m) {
    report.Section("Доступ пользователя к последовательным портам");
    const DoctorUser& user = m.user;
    // Root reached through sudo is judged as the user who called it; plain root can open any port
    // and leaves early below.
    const bool sudo = user.uid == 0 && !user.sudoUser.empty();
    if (user.uid == 0 && !sudo) {
        report.Ok(
            "Запущено от имени суперпользователя: доступ есть к любому порту (обычному пользователю "
            "нужна группа или правило udev).");
        return;
    }
    const std::string name = sudo ? user.sudoUser : user.name;
    if (sudo)
        report.Note("Запущено через sudo: доступ проверяется для " + name +
                    " по базе групп. Korvel запускайте без sudo: файлы, которые он пишет, "
                    "иначе достанутся root.");
    // The group that owns the ports found, else the one Debian gives them.
    std::vector<gid_t> owners;
    std::vector<std::string> nodes;
    for (const auto& tty : m.ttys) {
        const std::string node = "/dev/" + tty.ttyName;
        nodes.push_back(node);
        // The struct keyword is needed here, since stat is also the name of the function called on
        // the next line.
        struct stat info {};
        // Group 0 is left out, so the advice below can't send the user into root's group. The
        // search keeps each group once: two ports owned by dialout lead to one finding, not two.
        if (::stat(m.system.At(node).c_str(), &info) == 0 && info.st_gid != 0 &&
            std::find(owners.begin(), owners.end(), info.st_gid) == owners.end())
            owners.push_back(info.st_gid);
    }
    // Reached with no ports, with nodes that can't be read, or with ports owned by group 0. If the
    // system has no dialout group either, the list stays empty and the loop below reports nothing.
    if (owners.empty())
        if (const auto dialout = m.system.GroupId("dialout")) owners.push_back(*dialout);
    // The test for an empty list matters because all_of is true for an empty range, which would
    // claim access to ports that don't exist. Under sudo the result is kept false, so the branch
    // that credits the udev rule is not taken there.
    const bool allOpen = !sudo && !nodes.empty() && std::all_of(nodes.begin(), nodes.end(), [&](const auto& node) {
        return user.canOpen(m.system.At(node).string());
    });
    for (const gid_t gid : owners) {
        const std::string group = m.system.GroupName(gid);
        // Membership is looked up twice: in the groups the running session carries and in the
        // group database. After `usermod -aG` in an open session the database says yes and the
        // session no, which selects the "log in again" branch.
        const bool now = std::find(user.groups.begin(), user.groups.end(), gid) != user.groups.end();
        const bool listed = m.system.MemberOf(name, gid);
        // Under sudo the session's groups are not those of the named user, so the database
        // decides. The order of the branches matters from here on: working access is accepted
        // before SSH is considered, and SSH is considered before the rule is trusted for a board
        // not yet attached.
        if (sudo ? listed : now) {
            report.Ok("Пользователь " + name + " состоит в группе " + group + ".");
        } else if (listed) {
            report.Problem("Пользователь " + name + " добавлен в группу " + group +
                               ", но этот сеанс начат раньше: членство действует с нового входа.",
                           "выйти из системы и войти снова (или перезагрузить компьютер); проверить: id -nG.");
        } else if (allOpen) {
            report.Ok("Пользователь " + name + " не состоит в группе " + group +
                      ", но доступ к портам у него есть (его даёт правило udev).");
        } else if (user.overSsh) {
            report.Problem("Пользователь " + name + " не состоит в группе " + group +
                               " и вошёл по SSH: правило udev даёт доступ только тому, кто сидит за компьютером.",
                           "sudo usermod -aG " + group + " " + name + ", затем войти снова.");
        } else if (nodes.empty() && !m.rule.empty()) {
            // With no port there is nothing to try opening, so the installed rule is taken as
            // enough for a user who is not on SSH.
            report.Ok("Пользователь " + name + " не состоит в группе " + group +
                      "; доступ к подключённой плате даст правило udev.");
        } else {
            report.Problem("Пользователь " + name + " не состоит в группе " + group + ", которой принадлежат порты.",
                           "sudo usermod -aG " + group + " " + name +
                               ", затем выйти из системы и войти снова (членство действует с нового входа); "
                               "или установить правило udev (см. ниже).");
        }
    }
}

void CheckPorts(Report& report, const Machine& m) {
    if (m.ttys.empty()) return;
    report.Section("Порты");
    for (const auto& tty : m.ttys) {
        const std::string node = "/dev/" + tty.ttyName;
        const std::string path = m.system.At(node).string();
        struct stat info {};
        // The tty was listed but its node can't be examined; the lines below need the owner and
        // mode from this call, so the port is left here.
        if (::stat(path.c_str(), &info) != 0) {
            report.Problem(node + ": узла устройства нет.", "переподключить плату; проверить правила udev.");
            continue;
        }
        const std::string group = m.system.GroupName(info.st_gid);
        const std::string line = node + ": группа " + group + ", права " + Mode(info.st_mode);
        // The holder lookup may be unset, in which case the empty string is treated like a port
        // with no holder.
        const std::string holder = m.user.holder ? m.user.holder(path) : std::string();
        // Missing access is reported ahead of a busy port, so a port with both troubles shows only
        // the first until access is granted.
        if (!m.user.canOpen(path))
            report.Problem(line + ", доступа нет.",
                           m.user.overSsh ? "вступить в группу " + group + " (по SSH правило udev не действует)."
                                          : "вступить в группу " + group + " или установить правило udev (см. ниже).");
        else if (!holder.empty())
            report.Problem(line + ", порт занят: " + holder + ".", "закрыть эту программу перед подключением.");
        else
            report.Ok(line + ", доступ есть, порт свободен.");
    }
}

void CheckRule(Report& report, const Machine& m) {
    report.Section("Правило udev");
    if (m.rule.empty()) {
        report.Problem(std::string("Правило ") + kRuleName + " не установлено.", m.InstallRule());
        // The port checks and the SSH note below describe the effect of an installed rule, so they
        // are left out without one.
        return;
    }
    report.Ok("Правило установлено: " + m.rule + ".");
    for (const auto& tty : m.ttys) {
        if (!m.Ftdi(tty)) continue;
        const auto record = m.system.UdevOf(tty.ttyName);
        if (!record.found) continue;
        // Both marks are required: the uaccess tag gives the seated user access, and the property
        // keeps ModemManager away. A port with only one of them counts as not having received the
        // rule.
        if (record.Tagged("uaccess") && record.Has("ID_MM_DEVICE_IGNORE=1"))
            report.Ok("Порт /dev/" + tty.ttyName + " получил правило.");
        else
            report.Problem("Порт /dev/" + tty.ttyName +
                               " правила не получил: он подключён раньше, чем правило установлено, "
                               "или другое правило его перекрыло.",
                           "sudo udevadm control --reload && sudo udevadm trigger, или переподключить плату.");
    }
    if (m.user.overSsh)
        report.Note(
            "Вход по SSH: правило даёт доступ (uaccess) только пользователю за этим компьютером, "
            "по SSH нужна группа.");
}

void CheckGrabbers(Report& report, const Machine& m) {
    report.Section("Программы, которые могут захватить порт");
    if (!m.system.Running("brltty").empty())
        report.Note("Запущен brltty; мосты FTDI с портом он не держит (если держит, см. «Мосты USB-UART»).");
    else
        report.Ok("brltty не запущен.");

    const auto modemManagers = m.system.Running("ModemManager");
    // Returning here also guards the front() calls below, which need at least one process.
    if (modemManagers.empty()) {
        report.Ok("ModemManager не запущен.");
        return;
    }
    // Since 1.20 ModemManager probes only ports that look like modems (its
    // strict policy, which earlier releases took from the service's command
    // line); an FTDI bridge does not.
    std::string policy;
    // Accepts both spellings of the option, "--filter-policy=strict" (the prefix is 16 characters)
    // and "--filter-policy strict"; the bound check covers an option that ends the line. If it is
    // repeated, the last value wins.
    for (size_t i = 0; i < modemManagers.front().size(); ++i) {
        const std::string& arg = modemManagers.front()[i];
        if (arg.starts_with("--filter-policy="))
            policy = arg.substr(16);
        else if (arg == "--filter-policy" && i + 1 < modemManagers.front().size())
            policy = modemManagers.front()[i + 1];
    }
    // Taking the character as unsigned char matters, since tolower is undefined for negative
    // values other than EOF.
    std::transform(policy.begin(), policy.end(), policy.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string version = m.system.Package("modemmanager").version;
    // A policy given on the command line outranks the version: "strict" means no probing even on
    // an old release. Without one, a known version below 1.20 counts as probing, while an unknown
    // version does not.
    const bool probes = !policy.empty() ? (policy == "default" || policy == "legacy")
                                        : (!version.empty() && CompareVersions(version, "1.20") < 0);
    // One FTDI port that isn't marked is enough to clear this for all. With no FTDI port attached,
    // the installed rule alone keeps it true.
    bool ignored = !m.rule.empty();
    for (const auto& tty : m.ttys)
        if (m.Ftdi(tty) && !m.IgnoredByModemManager(tty)) ignored = false;
    if (probes && !ignored)
        report.Problem("Запущен ModemManager" + (version.empty() ? std::string() : " " + version) +
                           ": он опрашивает новые порты FTDI как модемы и мешает первым секундам работы.",
                       "установить правило udev Korvel (оно велит ModemManager не трогать мост): " + m.InstallRule());
    else
        report.Ok(std::string("ModemManager запущен, но порты мостов FTDI не трогает (") +
                  (probes ? "правило велит их не трогать" : "он опрашивает только порты, похожие на модемы") + ").");
}

// The compiler the guide's programs are built with; Korvel itself does without.
void CheckCompiler(Report& report, const Machine& m) {
    report.Section("Компилятор SDCC");
    const std::string sdcc = m.system.Program("sdcc");
    if (sdcc.empty()) {
        // A note rather than a problem, because ready-made programs can be flashed without a
        // compiler.
        report.Note("SDCC не найден: программы для платы на этой машине не собрать (прошивать готовые можно).",
                    "sudo apt install sdcc");
        return;
    }
    // Empty when the package query yields no version; the program found is then reported without
    // one.
    const std::string version = m.system.Package("sdcc").version;
    report.Ok("SDCC найден: " + sdcc + (version.empty() ? "." : " (пакет sdcc " + version + ")."));
}

// The window needs a display; the command line and a preparation script do not.
void CheckDisplay(Report& report, const Machine& m) {
    report.Section("Дисплей для окна korvel");
    if (!m.user.display.empty())
        report.Ok("Дисплей есть (" + m.user.display + "): окно откроется.");
    else
        report.Note(
            "Дисплея нет (DISPLAY и WAYLAND_DISPLAY не заданы): окно korvel здесь не откроется, "
            "korvel-cli работает и без него.",
            m.user.overSsh ? "запускать окно на самом рабочем месте." : "");
}

}  // namespace

std::vector<Finding> Diagnose(const DoctorSystem& system, const DoctorUser& user) {
    std::vector<Finding> findings;
    Report report(findings);
    // Aggregate initialization follows the order of Machine's fields, so reordering them means
    // reordering this list too.
    Machine m{system, user, ports::posix::ListUsbTtys(system.At("/sys")), system.FtdiDevices(),
              system.InstalledRule(kRuleName)};
    CheckBridges(report, m);
    CheckGroup(report, m);
    CheckPorts(report, m);
    CheckGrabbers(report, m);
    // Must stay after CheckGroup and CheckPorts, whose remedies point to the udev rule as
    // described "below".
    CheckRule(report, m);
    CheckCompiler(report, m);
    CheckDisplay(report, m);
    return findings;
}

int RunDoctor(const Options& options) {
    // The temporaries for the system and the user live until this whole expression ends, so the
    // references kept during Diagnose stay valid.
    return PrintFindings(Diagnose(DoctorSystem(), CurrentUser()), options,
                         "Помните: открытие порта в Linux на миг поднимает DTR, поэтому подключение перезапускает "
                         "программу платы.");
}

}  // namespace korvel::cli
