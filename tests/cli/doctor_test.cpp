// SPDX-License-Identifier: GPL-3.0-or-later
// The doctor against machines laid out in a folder: sysfs with the bridges,
// /dev, /etc/group and /etc/passwd, udev's database and /proc; the installed
// packages are handed in.
// Each case is a situation a lab meets; the doctor must flag exactly it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/json_event.h"
#include "cli/posix/doctor.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using korvel::cli::DoctorSystem;
using korvel::cli::DoctorUser;
using korvel::cli::Finding;

// Builds small fake machines in a temporary folder, runs Diagnose on them and searches the
// findings for the expected Russian texts. FakeMachine writes the files a real system would have
// and hands them over through System; Student supplies a user whose access to ports is a canned
// answer. Problems, Notes and Everything flatten findings into text that a test can search.
// AddFtdi settles the number of the dialout group, so it has to come before Group and before
// dialout is read. Each case lays out a machine of its own, so no files carry over.
class FakeMachine {
public:
    FakeMachine() {
        // The student's primary group 4242 is the one Group writes to /etc/group and the one
        // Student has by default.
        Write("/etc/passwd", "root:x:0:0::/root:/bin/bash\nstudent:x:1000:4242::/home/student:/bin/bash\n");
    }

    // A bridge at `usbPath`; with `tty` empty the driver made no port.
    void AddFtdi(const std::string& usbPath, const std::string& tty, const std::string& driver,
                 const std::string& numbers = "188:0") {
        const fs::path device = At("/sys/devices/pci0000:00/usb1") / usbPath;
        Write(device / "idVendor", "0403\n");
        Write(device / "idProduct", "6001\n");
        Write(device / "product", "FT232R USB UART\n");
        Write(device / "serial", "A50285BI\n");
        // The kernel pads this number to two places, so the leading space belongs to the format.
        Write(device / "bNumInterfaces", " 1\n");
        // sysfs names an interface by device, configuration and interface number: 1-1 gives
        // 1-1:1.0.
        const fs::path interface = device / (usbPath + ":1.0");
        Write(interface / "bInterfaceNumber", "00\n");
        fs::create_directories(At("/sys/bus/usb/devices"));
        fs::create_symlink(device, At("/sys/bus/usb/devices") / usbPath);
        // The link dangles, since the driver's folder is not made. Its target still ends in the
        // driver's name, such as ftdi_sio or usbfs.
        fs::create_symlink(At("/sys/bus/usb/drivers") / driver, interface / "driver");
        if (tty.empty()) return;
        const fs::path port = interface / tty;
        // The same major and minor numbers name the port's udev record, so a test passes them to
        // Udev as well.
        Write(port / "tty" / tty / "dev", numbers + "\n");
        // Relative to the folder that holds the link: from 1-1:1.0/ttyUSB0/tty/ttyUSB0 three steps
        // up lead to 1-1:1.0, and the name leads back down to the port.
        fs::create_symlink("../../../" + tty, port / "tty" / tty / "device");
        fs::create_directories(At("/sys/class/tty"));
        fs::create_symlink(port / "tty" / tty, At("/sys/class/tty") / tty);
        // An ordinary empty file takes the place of the device node; it is enough to carry an
        // owner and a group.
        Write("/dev/" + tty, "");
        // The group that owns the node is the machine's "dialout": 20 as on
        // Debian, or the test's own group where it cannot give the node away.
        struct stat info {};
        ::stat(At("/dev/" + tty).c_str(), &info);
        // A uid of -1 leaves the owner as it is, so only the group changes. Either way dialout_
        // ends up equal to the group the file really has.
        dialout_ = ::chown(At("/dev/" + tty).c_str(), uid_t(-1), 20) == 0 ? 20 : info.st_gid;
    }
    // Uses dialout_ as it stands at the call. Members are separated by commas as in /etc/group,
    // and an empty string leaves the group without any.
    void Group(const std::string& members) {
        Write("/etc/group", "dialout:x:" + std::to_string(dialout_) + ":" + members + "\nroot:x:0:\nstudent:x:4242:\n");
    }
    // udev keeps the record of a character device under c and its numbers, so 188:0 becomes
    // c188:0.
    void Udev(const std::string& numbers, const std::string& record) { Write("/run/udev/data/c" + numbers, record); }
    void Process(int pid, const std::string& comm, const std::string& cmdline) {
        Write("/proc/" + std::to_string(pid) + "/comm", comm + "\n");
        Write("/proc/" + std::to_string(pid) + "/cmdline", cmdline);
    }
    void Installed(const std::string& package, const std::string& version) { packages_[package] = version; }
    // Only puts the rule file in place. Whether a port got the rule is a separate matter, laid out
    // with Udev.
    void Rule() { Write("/usr/lib/udev/rules.d/70-korvel-ft232r.rules", "# rule\n"); }
    void Program(const std::string& path) {
        Write(path, "#!/bin/sh\n");
        // A file made by a stream has no execute bit, so a program has to be given one.
        fs::permissions(At(path), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    gid_t dialout() const { return dialout_; }
    DoctorSystem System() const {
        // The lookup holds its own copy of the packages, so an Installed after this call is not
        // seen. A package that is not there answers with an empty version.
        return DoctorSystem(dir_.Path(), [packages = packages_](const std::string& name) {
            const auto found = packages.find(name);
            return korvel::cli::DpkgPackage{found == packages.end() ? std::string() : found->second};
        });
    }
    // The leading slash has to go: joining a path with an absolute one drops the left side, and
    // /dev/ttyUSB0 would then mean the real machine's port.
    fs::path At(const std::string& absolute) const { return dir_.Path() / absolute.substr(1); }

private:
    void Write(const fs::path& path, const std::string& text) {
        // Takes both kinds of path: one already inside the temporary folder, as AddFtdi builds
        // them, and one as the fake machine sees it, such as /etc/group.
        const fs::path full = path.string().starts_with(dir_.Path().string()) ? path : At(path.string());
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << text;
    }

    korvel::test_support::TempDir dir_{"korvel-doctor-"};
    // Holds as it is when no port is made, as with a bridge that has no tty.
    gid_t dialout_ = 20;
    std::map<std::string, std::string> packages_;  // installed: name, version
};

// By default the user has only the primary group; a test that wants the session in dialout adds
// that group itself.
DoctorUser Student(bool canOpen, std::vector<gid_t> groups = {4242}) {
    DoctorUser user;
    user.uid = 1000;
    user.name = "student";
    user.groups = std::move(groups);
    // The answer is the same for every path, so no real port is opened and the result does not
    // hang on who runs the tests.
    user.canOpen = [canOpen](const std::string&) { return canOpen; };
    user.holder = [](const std::string&) { return std::string(); };
    user.shippedRule = "/src/korvel/packaging/udev/70-korvel-ft232r.rules";
    return user;
}

// Joins text and advice, so a test can look for either. An empty result means that nothing was
// flagged.
std::string Problems(const std::vector<Finding>& findings) {
    std::string text;
    for (const auto& f : findings)
        if (f.kind == Finding::Kind::Problem) text += f.text + " => " + f.todo + "\n";
    return text;
}

// Takes findings of every kind, but without their advice.
std::string Everything(const std::vector<Finding>& findings) {
    std::string text;
    for (const auto& f : findings) text += f.text + "\n";
    return text;
}

TEST(Doctor, GroupIsFlaggedOnlyWhenItKeepsTheUserOut) {
    struct Case {
        const char* name;
        const char* members;  // of dialout in /etc/group
        bool inSession;       // the process has the group
        bool canOpen;         // the port opens (the rule gave access)
        bool ssh;
        const char* problem;  // part of the one group problem, or "" for none
    } const cases[] = {
        {"member", "student", true, true, false, ""},
        {"added, not logged in again", "student", false, false, false,
         "добавлен в группу dialout, но этот сеанс начат раньше"},
        {"not a member, the rule gives access", "", false, true, false, ""},
        {"not a member, no access", "", false, false, false, "не состоит в группе dialout, которой принадлежат порты"},
        {"not a member, over SSH", "", false, false, true, "вошёл по SSH"},
    };
    // The second case is the subtle one: /etc/group already names the student, but the process has
    // only group 4242, so the advice must differ from that for a non-member.
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.AddFtdi("1-1", "ttyUSB0", "ftdi_sio");
        machine.Group(c.members);
        machine.Rule();
        // The port gets the marks of the rule, so that the rule adds no problem of its own and the
        // cases without a problem can demand an empty list.
        machine.Udev("188:0", "E:ID_MM_DEVICE_IGNORE=1\nG:uaccess\nQ:uaccess\n");
        std::vector<gid_t> groups{4242};
        // Read after AddFtdi, so this is the group the port's file really has.
        if (c.inSession) groups.push_back(machine.dialout());
        DoctorUser user = Student(c.canOpen || c.inSession, groups);
        user.overSsh = c.ssh;
        const auto findings = Diagnose(machine.System(), user);
        std::string groupProblems;
        for (const auto& f : findings)
            if (f.kind == Finding::Kind::Problem && f.section == "Доступ пользователя к последовательным портам")
                groupProblems += f.text;
        // An empty string starts with the terminating zero, so the case without a problem takes
        // the other branch. That branch allows no problem of any section, not just this one.
        if (*c.problem)
            EXPECT_NE(groupProblems.find(c.problem), std::string::npos) << c.name << "\n" << Problems(findings);
        else
            EXPECT_EQ(Problems(findings), "") << c.name;
    }
}

TEST(Doctor, UnderSudoTheUserWhoRanItIsChecked) {
    for (const bool member : {true, false}) {
        FakeMachine machine;
        machine.AddFtdi("1-1", "ttyUSB0", "ftdi_sio");
        machine.Group(member ? "student" : "");
        // Root can open the port and is only in group 0. Neither may decide the outcome: what
        // counts is whether /etc/group lists the student.
        DoctorUser root = Student(true, {0});
        root.uid = 0;
        root.name = "root";
        root.sudoUser = "student";
        const auto findings = Diagnose(machine.System(), root);
        const std::string all = Everything(findings);
        EXPECT_NE(all.find("Запущено через sudo: доступ проверяется для student"), std::string::npos) << all;
        if (member)
            EXPECT_NE(all.find("Пользователь student состоит в группе dialout."), std::string::npos) << all;
        else
            EXPECT_NE(Problems(findings).find("Пользователь student не состоит в группе dialout"), std::string::npos)
                << all;
    }
}

// The table pins three things. Without arguments 1.18.6 is flagged and 1.20.4 is not; the rule on
// the port clears 1.18.6; a filter policy on the command line outweighs the version, whether
// joined by an equals sign or given as the next argument, and in capitals too.
TEST(Doctor, ModemManagerIsFlaggedOnlyWhenItWouldProbeTheBridge) {
    struct Case {
        const char* version;
        std::vector<std::string> args;  // ModemManager's command line
        bool rule;                      // installed, and the port got it
        bool flagged;
    } const cases[] = {
        {"1.20.4-1", {"/usr/sbin/ModemManager"}, false, false},
        {"1.18.6-1", {"/usr/sbin/ModemManager"}, false, true},
        {"1.18.6-1", {"/usr/sbin/ModemManager"}, true, false},
        {"1.20.4-1", {"/usr/sbin/ModemManager", "--filter-policy=default"}, false, true},
        {"1.16.2-1", {"/usr/sbin/ModemManager", "--filter-policy", "STRICT"}, false, false},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.AddFtdi("1-1", "ttyUSB0", "ftdi_sio");
        machine.Group("student");
        machine.Installed("modemmanager", c.version);
        // /proc shows the arguments each ended by a NUL.
        std::string cmdline;
        // The NUL is added as a character; as a string literal it would count as empty and add
        // nothing.
        for (const auto& arg : c.args) cmdline += arg + '\0';
        machine.Process(812, "ModemManager", cmdline);
        if (c.rule) {
            machine.Rule();
            machine.Udev("188:0", "E:ID_MM_DEVICE_IGNORE=1\nG:uaccess\n");
        }
        const auto findings = Diagnose(machine.System(), Student(true, {4242, machine.dialout()}));
        // Looks for this one problem only, because the cases without the rule may bring others.
        const bool flagged = Problems(findings).find("Запущен ModemManager") != std::string::npos;
        EXPECT_EQ(flagged, c.flagged) << c.version << " " << c.args.back() << " rule " << c.rule << "\n"
                                      << Everything(findings);
    }
}

TEST(Doctor, BridgeWithoutAPortNamesWhatTookIt) {
    FakeMachine machine;
    machine.AddFtdi("1-1.2", "", "usbfs");
    machine.Group("student");
    // No Process is laid out for it, so the package alone must be enough for the advice to remove
    // it.
    machine.Installed("brltty", "6.5-7");  // installed, not running now
    machine.Rule();
    const auto findings = Diagnose(machine.System(), Student(true, {4242}));
    const std::string problems = Problems(findings);
    EXPECT_NE(problems.find("USB 1-1.2) подключён, но порта ttyUSB у него нет: им владеет usbfs; так бывает, когда "
                            "мост при подключении забирает brltty."),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find("sudo apt remove brltty"), std::string::npos) << problems;
    // The bridge is there and only its port is missing, so the two messages must not appear
    // together.
    EXPECT_EQ(problems.find("Мост FTDI не найден"), std::string::npos) << problems;
}

TEST(Doctor, PortThatMissedTheRuleIsFlagged) {
    for (const bool got : {true, false}) {
        FakeMachine machine;
        machine.AddFtdi("1-1", "ttyUSB0", "ftdi_sio");
        machine.Group("student");
        machine.Rule();
        // In the second case the port does have a udev record, but with none of the marks of the
        // rule. The installed file alone must not count as success.
        machine.Udev("188:0", got ? "E:ID_MM_DEVICE_IGNORE=1\nG:uaccess\nQ:uaccess\n" : "E:ID_VENDOR_ID=0403\n");
        const auto findings = Diagnose(machine.System(), Student(true, {4242, machine.dialout()}));
        // Both messages are checked in both cases, so exactly one of them appears each time.
        EXPECT_EQ(Problems(findings).find("Порт /dev/ttyUSB0 правила не получил") != std::string::npos, !got)
            << Everything(findings);
        EXPECT_EQ(Everything(findings).find("Порт /dev/ttyUSB0 получил правило.") != std::string::npos, got);
    }
}

// The machine has neither the rule nor a bridge. Only the missing rule may be a problem, and its
// advice follows the packaged flag: reinstall the package, or copy the file named by shippedRule.
TEST(Doctor, AdviceFitsHowKorvelWasInstalled) {
    for (const bool packaged : {true, false}) {
        FakeMachine machine;
        machine.Group("student");
        DoctorUser user = Student(false);
        user.packaged = packaged;
        const std::string problems = Problems(Diagnose(machine.System(), user));
        EXPECT_NE(problems.find(packaged ? "sudo apt install --reinstall korvel-cli"
                                         : "sudo cp /src/korvel/packaging/udev/70-korvel-ft232r.rules /etc/udev/"),
                  std::string::npos)
            << problems;
        EXPECT_EQ(problems.find("Мост FTDI не найден"), std::string::npos) << problems;
    }
}

std::string Notes(const std::vector<Finding>& findings) {
    std::string text;
    for (const auto& f : findings)
        if (f.kind == Finding::Kind::Note) text += f.text + " => " + f.todo + "\n";
    return text;
}

// A lab's image is prepared before any board is attached: the machine is
// ready all the same. The board, the compiler and the display are said, and
// none of them fails the check; JSON keeps every finding.
TEST(Doctor, AMachineReadyWithoutABoardPasses) {
    // Fixes the folders searched for SDCC, so that the result does not depend on the PATH of
    // whoever runs the tests.
    korvel::test_support::SetEnvironment("PATH", "/usr/local/bin:/usr/bin:/bin");
    struct Case {
        const char* name;
        const char* sdcc;  // where it is installed, or nullptr
        std::string display;
        std::vector<std::string> said;  // in the findings, ok or note
    } const cases[] = {
        {"a seat with a display and SDCC",
         "/usr/bin/sdcc",
         "DISPLAY=:0",
         {"Плата не подключена: мост FTDI не найден.", "SDCC найден: /usr/bin/sdcc (пакет sdcc 4.2.0+dfsg-1).",
          "Дисплей есть (DISPLAY=:0)"}},
        {"an image being prepared: no display, no SDCC",
         nullptr,
         "",
         {"Плата не подключена", "SDCC не найден", "sudo apt install sdcc", "Дисплея нет"}},
        {"SDCC of its own in /usr/local",
         "/usr/local/bin/sdcc",
         "WAYLAND_DISPLAY=wayland-0",
         {"SDCC найден: /usr/local/bin/sdcc", "Дисплей есть (WAYLAND_DISPLAY=wayland-0)"}},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        // The student is not even in dialout here, and that too must not fail a machine without a
        // board.
        machine.Group("");
        machine.Rule();
        if (c.sdcc) {
            machine.Program(c.sdcc);
            // Only the copy in /usr/bin comes from a package, so only its message carries a
            // package and version.
            if (std::string(c.sdcc).starts_with("/usr/bin")) machine.Installed("sdcc", "4.2.0+dfsg-1");
        }
        DoctorUser user = Student(false);
        user.display = c.display;
        const auto findings = Diagnose(machine.System(), user);
        EXPECT_EQ(Problems(findings), "") << c.name;
        EXPECT_NE(Notes(findings).find("Плата не подключена"), std::string::npos) << c.name << "\n" << Notes(findings);
        std::string said;
        // Gathers every kind with its advice, since the expected words may stand in either.
        for (const auto& f : findings) said += f.text + " => " + f.todo + "\n";
        for (const auto& words : c.said)
            EXPECT_NE(said.find(words), std::string::npos) << c.name << ": " << words << "\n" << said;

        korvel::cli::Options json;
        json.json = true;
        ::testing::internal::CaptureStdout();
        // The status is what tells a script the outcome: 0 with notes alone, 1 as soon as there is
        // a problem, as the end of this test shows.
        const int status = korvel::cli::PrintFindings(findings, json, "");
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0) << c.name;
        size_t checks = 0;
        // Stepping one character past each match keeps the search from finding it again.
        for (size_t at = 0; (at = out.find("{\"event\":\"check\"", at)) != std::string::npos; ++at) ++checks;
        EXPECT_EQ(checks, findings.size()) << out;
        // The closing quote is left out on purpose, as the message goes on after these words.
        EXPECT_NE(out.find(R"("status":"note","message":"Плата не подключена)"), std::string::npos) << out;
        EXPECT_NE(out.find(R"("result":"ok")"), std::string::npos) << out;
    }
    // What keeps a board out still fails.
    const std::vector<Finding> problem = {{Finding::Kind::Problem, "Правило udev", "не установлено", "установить"}};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(korvel::cli::PrintFindings(problem, korvel::cli::Options{}, ""), 1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("[!!] не установлено"), std::string::npos);
}

TEST(JsonText, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
    using korvel::cli::JsonQuoted;
    EXPECT_EQ(JsonQuoted("Привет"), "\"Привет\"");
    // The literal is split because a hex escape takes every hex digit that follows, and b is one.
    EXPECT_EQ(JsonQuoted("a\xff"
                         "b"),
              "\"a\xEF\xBF\xBD"
              "b\"");
    // D0 opens a two-byte sequence that never gets its second byte, so one replacement stands for
    // it.
    EXPECT_EQ(JsonQuoted("\xD0"), "\"\xEF\xBF\xBD\"");                  // cut off
    // Each byte of the overlong pair is replaced by itself, hence two replacements.
    EXPECT_EQ(JsonQuoted("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");  // overlong
    EXPECT_EQ(JsonQuoted("\"\\\n\x01"), "\"\\\"\\\\\\n\\u0001\"");
}

}  // namespace
