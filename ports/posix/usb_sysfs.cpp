// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/posix/usb_sysfs.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace korvel::ports::posix {
namespace {

// One sysfs attribute without the line end that sysfs adds.
std::optional<std::string> Attribute(const fs::path& dir, const char* name) {
    std::ifstream file(dir / name, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Nothing unless the whole text is a number in `base`: "0403" in base 16 gives 0x0403, "04x" gives
// nothing, as does a missing attribute.
std::optional<unsigned long> Number(const fs::path& dir, const char* name, int base) {
    const auto text = Attribute(dir, name);
    if (!text || text->empty()) return std::nullopt;
    unsigned long value = 0;
    // Some attributes are padded: bNumInterfaces reads " 1".
    const char* begin = text->data() + std::min(text->find_first_not_of(' '), text->size());
    const char* end = text->data() + text->size();
    // A text of blanks only leaves an empty range, which from_chars refuses.
    const auto [stop, ec] = std::from_chars(begin, end, value, base);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Compares whole components, so /sysfoo is not under /sys; the root counts as under itself.
bool IsUnder(const fs::path& path, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

std::optional<UsbTty> ReadUsbTty(const fs::path& sysfsRoot, const std::string& ttyName) {
    std::error_code error;
    // Both paths must be free of symbolic links, or the prefix test in the walk could compare two
    // spellings of one place.
    const fs::path root = fs::canonical(sysfsRoot, error);
    if (error) return std::nullopt;
    // A tty without a device link, such as a virtual console, ends here.
    fs::path dir = fs::canonical(root / "class" / "tty" / ttyName / "device", error);
    if (error) return std::nullopt;

    // Up from the port through its USB interface to the USB device itself.
    std::optional<unsigned long> interfaceNumber;
    for (; IsUnder(dir, root) && dir != root; dir = dir.parent_path()) {
        // The interface directory lies below the device's, so its number is met first and kept for
        // the climb: "01" under 1-1.2:1.1 is still 1 when 1-1.2 yields the ids.
        if (!interfaceNumber) interfaceNumber = Number(dir, "bInterfaceNumber", 16);
        const auto vendorId = Number(dir, "idVendor", 16);
        const auto productId = Number(dir, "idProduct", 16);
        // The nearest directory with both ids wins; climbing past it would reach the hub, which
        // has ids too.
        if (!vendorId || !productId) continue;
        UsbTty tty;
        tty.ttyName = ttyName;
        tty.usbPath = dir.filename().string();
        tty.vendorId = static_cast<uint16_t>(*vendorId);
        tty.productId = static_cast<uint16_t>(*productId);
        tty.serialNumber = Attribute(dir, "serial").value_or("");
        tty.product = Attribute(dir, "product").value_or("");
        tty.interfaceNumber = static_cast<int>(interfaceNumber.value_or(0));
        tty.interfaceCount = static_cast<int>(Number(dir, "bNumInterfaces", 10).value_or(1));
        return tty;
    }
    return std::nullopt;
}

std::vector<UsbTty> ListUsbTtys(const fs::path& sysfsRoot) {
    std::vector<UsbTty> ttys;
    std::error_code error;
    // An absent directory gives an empty range through `error`, so the list is empty.
    for (const auto& item : fs::directory_iterator(sysfsRoot / "class" / "tty", error)) {
        if (auto tty = ReadUsbTty(sysfsRoot, item.path().filename().string())) ttys.push_back(std::move(*tty));
    }
    // Directory order is unspecified; names compare as text, so ttyUSB10 precedes ttyUSB2.
    std::sort(ttys.begin(), ttys.end(), [](const UsbTty& a, const UsbTty& b) { return a.ttyName < b.ttyName; });
    return ttys;
}

}  // namespace korvel::ports::posix
