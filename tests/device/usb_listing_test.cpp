// SPDX-License-Identifier: GPL-3.0-or-later
// Listing the bridges from a made-up sysfs laid out as Linux lays it out, and
// opening one by its serial number through a device node that leads to a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/Ftdevice.h"
#include "device/registry.h"
#include "ports/posix/serial_backend.h"
#include "ports/posix/usb_sysfs.h"
#include "tests/device/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace korvel::device::testing {
using ports::posix::ListUsbTtys;
using ports::posix::ReadUsbTty;
using ports::posix::SerialBackend;
namespace {

using korvel::test_support::TempDir;

void WriteAttribute(const fs::path& dir, const std::string& name, const std::string& value) {
    std::ofstream(dir / name) << value << '\n';
}

// sysfs as Linux builds it: class/tty/<tty> leads into devices/, and the
// tty's device link points at the port (usb-serial) or the interface (ACM).
class FakeSysfs {
public:
    explicit FakeSysfs(const fs::path& root) : root_(root) { fs::create_directories(root_ / "class" / "tty"); }

    fs::path UsbDevice(const std::string& name, const std::string& vid, const std::string& pid, const char* serial,
                       const std::string& product, int interfaces = 1) {
        const fs::path dir = root_ / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / name;
        fs::create_directories(dir);
        WriteAttribute(dir, "idVendor", vid);
        WriteAttribute(dir, "idProduct", pid);
        WriteAttribute(dir, "product", product);
        WriteAttribute(dir, "bNumInterfaces", " " + std::to_string(interfaces));
        if (serial) WriteAttribute(dir, "serial", serial);
        return dir;
    }

    fs::path Interface(const fs::path& device, int number) {
        const fs::path dir = device / (device.filename().string() + ":1." + std::to_string(number));
        fs::create_directories(dir);
        WriteAttribute(dir, "bInterfaceNumber", "0" + std::to_string(number));
        return dir;
    }

    // ttyUSBn: interface/ttyUSBn/tty/ttyUSBn, device -> the port directory.
    void UsbSerialTty(const fs::path& device, int interface, const std::string& tty) {
        const fs::path port = Interface(device, interface) / tty;
        ClassTty(port / "tty" / tty, tty, "../../../" + tty);
    }

    // ttyACMn: interface/tty/ttyACMn, device -> the interface directory.
    void AcmTty(const fs::path& device, const std::string& tty) {
        const fs::path interface = Interface(device, 0);
        ClassTty(interface / "tty" / tty, tty, "../../../" + interface.filename().string());
    }

    void PlatformTty(const std::string& tty) {
        ClassTty(root_ / "devices" / "platform" / "serial8250" / "tty" / tty, tty, "../../../serial8250");
    }

private:
    void ClassTty(const fs::path& classDir, const std::string& tty, const std::string& deviceLink) {
        fs::create_directories(classDir);
        fs::create_directory_symlink(deviceLink, classDir / "device");
        fs::create_directory_symlink(fs::relative(classDir, root_ / "class" / "tty"), root_ / "class" / "tty" / tty);
    }

    fs::path root_;
};

class UsbListingTest : public ::testing::Test {
protected:
    UsbListingTest() {
        sysfs.UsbSerialTty(sysfs.UsbDevice("1-1", "0403", "6001", "B2", "FT232R USB UART"), 0, "ttyUSB0");
        sysfs.UsbSerialTty(sysfs.UsbDevice("1-2", "1a86", "7523", nullptr, "USB2.0-Serial"), 0, "ttyUSB1");
        const fs::path dual = sysfs.UsbDevice("1-3", "0403", "6010", "FT9X", "Dual RS232-HS", 2);
        sysfs.UsbSerialTty(dual, 0, "ttyUSB2");
        sysfs.UsbSerialTty(dual, 1, "ttyUSB3");
        sysfs.UsbSerialTty(sysfs.UsbDevice("1-4", "0403", "6001", "A1", "My_Board  v2"), 0, "ttyUSB4");
        sysfs.UsbSerialTty(sysfs.UsbDevice("1-5", "10c4", "ea60", "0001", "CP2102 USB to UART"), 0, "ttyUSB5");
        sysfs.AcmTty(sysfs.UsbDevice("1-6", "2341", "0043", "7563", "Arduino Uno"), "ttyACM0");
        // A clone without a serial number, its product string in Cyrillic.
        sysfs.UsbSerialTty(sysfs.UsbDevice("1-7.2", "0403", "6001", nullptr, "Стенд ADuC842"), 0, "ttyUSB6");
        sysfs.PlatformTty("ttyS0");
        fs::create_directories(dev.Path());
    }

    TempDir root;
    TempDir dev;
    FakeSysfs sysfs{root.Path()};
};

TEST_F(UsbListingTest, ReadsTheUsbDeviceBehindEachKindOfTty) {
    const auto acm = ReadUsbTty(root.Path(), "ttyACM0");
    ASSERT_TRUE(acm.has_value());
    EXPECT_EQ(acm->vendorId, 0x2341);
    EXPECT_EQ(acm->productId, 0x0043);
    EXPECT_EQ(acm->product, "Arduino Uno");

    const auto second = ReadUsbTty(root.Path(), "ttyUSB3");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->interfaceNumber, 1);
    EXPECT_EQ(second->interfaceCount, 2);

    EXPECT_FALSE(ReadUsbTty(root.Path(), "ttyS0").has_value());
    EXPECT_FALSE(ReadUsbTty(root.Path(), "ttyUSB9").has_value());
    EXPECT_EQ(ListUsbTtys(root.Path()).size(), 8u);
}

TEST_F(UsbListingTest, ListsTheFtdiBridgesAsTheirOwnLibraryWould) {
    SerialBackend backend(root.Path(), dev.Path());
    std::vector<DeviceEntry> entries;
    ASSERT_EQ(backend.List(entries), FT_OK);

    struct Expected {
        const char* serial;
        const char* description;
        uint32_t id;
        uint32_t type;
        const char* tty;
    };
    const Expected expected[] = {
        {"A1", "My_Board  v2", 0x04036001, FT_DEVICE_232R, "ttyUSB4"},
        {"B2", "FT232R USB UART", 0x04036001, FT_DEVICE_232R, "ttyUSB0"},
        {"FT9XA", "Dual RS232-HS A", 0x04036010, FT_DEVICE_2232H, "ttyUSB2"},
        {"FT9XB", "Dual RS232-HS B", 0x04036010, FT_DEVICE_2232H, "ttyUSB3"},
        {"USB-1-7.2", "\xD1\xF2\xE5\xED\xE4 ADuC842", 0x04036001, FT_DEVICE_232R, "ttyUSB6"},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].serial);
        EXPECT_EQ(entries[i].serialNumber, expected[i].serial);
        EXPECT_EQ(entries[i].description, expected[i].description);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].type, expected[i].type);
        EXPECT_EQ(entries[i].path, (dev.Path() / expected[i].tty).string());
    }
}

TEST_F(UsbListingTest, OpensAListedBridgeBySerialNumber) {
    PtyPair pty;
    fs::create_symlink(pty.SlavePath(), dev.Path() / "ttyUSB0");
    ScopedBackend installed(std::make_shared<SerialBackend>(root.Path(), dev.Path()));

    FTDEV_STATUS status = 0;
    std::unique_ptr<FT_Device> device(FT_Device::Create("B2", &status));
    ASSERT_NE(device, nullptr) << FT_StatusName(status);
    EXPECT_EQ(device->GetInfo().Description, "FT232R USB UART");
    EXPECT_EQ(device->GetInfo().VendorId, 0x0403);
    EXPECT_EQ(device->GetInfo().ProductId, 0x6001);
    uint32_t written = 0;
    EXPECT_EQ(device->Write("ok", 2, &written), FT_OK);
    EXPECT_EQ(pty.ReadAtFarEnd(2, std::chrono::seconds(10)), "ok");

    // The clone without a serial number opens by its key, named in Windows-1251.
    PtyPair clonePty;
    fs::create_symlink(clonePty.SlavePath(), dev.Path() / "ttyUSB6");
    std::unique_ptr<FT_Device> clone(FT_Device::Create("USB-1-7.2", &status));
    ASSERT_NE(clone, nullptr) << FT_StatusName(status);
    EXPECT_EQ(clone->GetInfo().Description, "\xD1\xF2\xE5\xED\xE4 ADuC842");

    // Listed but without a device node, and not listed at all.
    EXPECT_EQ(FT_Device::Create("A1", &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Device::Create("NOSUCH", &status), nullptr);
    EXPECT_EQ(status, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Device::Create("", &status), nullptr);
}

}  // namespace
}  // namespace korvel::device::testing
