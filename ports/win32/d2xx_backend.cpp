// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/d2xx_backend.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "device/Ftdevice.h"
#include "ports/win32/com_port_list.h"
#include "ports/win32/d2xx_library.h"

namespace korvel::ports::win32 {
namespace {

std::string TextOf(const char* buffer) { return std::string(buffer, strnlen(buffer, FT_TEXT_BUFFER_SIZE)); }

// The library's device list is one per process: a listing is walked whole
// before another one is made.
std::mutex& ListMutex() {
    static std::mutex mutex;
    return mutex;
}

// Whether a fresh list of the library still has the bridge with this serial
// number. A list that cannot be made says nothing of it: yes.
bool StillListed(const D2xxFunctions& f, const std::string& serial) {
    std::lock_guard lock(ListMutex());
    D2xxWord count = 0;
    if (f.CreateDeviceInfoList(&count) != FT_OK) return true;
    for (D2xxWord index = 0; index < count; ++index) {
        D2xxWord flags = 0, type = 0, id = 0, locId = 0;
        D2xxHandle handle = nullptr;
        char text[FT_TEXT_BUFFER_SIZE] = {};
        char description[FT_TEXT_BUFFER_SIZE] = {};
        // A bridge this program holds open keeps its serial number in the list.
        if (f.GetDeviceInfoDetail(index, &flags, &type, &id, &locId, text, description, &handle) == FT_OK &&
            (text[FT_TEXT_BUFFER_SIZE - 1] = '\0', TextOf(text) == serial))
            return true;
    }
    return false;
}

// The loader's one-byte replies wait out the bridge's latency timer (16 ms
// unless set). FTDI's guide allows 2 to 255 ms: the lowest the library takes
// is asked for and read back. A bridge left slower is said once, at opening.
constexpr unsigned char kShortestLatencyMs = 2;
constexpr unsigned char kDefaultLatencyMs = 16;

std::string SetShortLatency(const D2xxFunctions& f, D2xxHandle handle, const std::string& serial) {
    D2xxStatus status = FT_NOT_SUPPORTED;
    unsigned char asked = kShortestLatencyMs;
    if (f.SetLatencyTimer)
        while ((status = f.SetLatencyTimer(handle, asked)) != FT_OK && asked < kDefaultLatencyMs) ++asked;
    unsigned char held = status == FT_OK ? asked : kDefaultLatencyMs;
    if (unsigned char read = 0; f.GetLatencyTimer && f.GetLatencyTimer(handle, &read) == FT_OK) held = read;
    if (held <= kShortestLatencyMs) return {};
    std::string line = "Мост FTDI " + serial + ": таймер задержки " + std::to_string(held) + " мс вместо " +
                       std::to_string(kShortestLatencyMs) + " мс";
    if (status != FT_OK)
        line += std::string(" (FT_SetLatencyTimer: ") +
                (f.SetLatencyTimer ? FT_StatusName(status) : "нет в библиотеке") + ")";
    return line + "; ответы загрузчика приходят с задержкой, прошивка идёт медленнее.";
}

// One bridge opened through the library. A call that fails while the bridge
// is gone from the library's list is a bridge pulled out, whatever status
// the library gave for it: FT_IO_ERROR, with the cause kept for the user.
class D2xxPort final : public device::Port {
public:
    D2xxPort(std::shared_ptr<const D2xxLibrary> library, D2xxHandle handle, std::string serial, std::string remark)
        : library_(std::move(library)),
          f_(library_->Call()),
          handle_(handle),
          serial_(std::move(serial)),
          remark_(std::move(remark)) {}
    ~D2xxPort() override { f_.Close(handle_); }
    D2xxPort(const D2xxPort&) = delete;
    D2xxPort& operator=(const D2xxPort&) = delete;

    FT_STATUS Read(uint8_t* buffer, uint32_t count, uint32_t* received) override {
        D2xxWord got = 0;
        const FT_STATUS status = f_.Read(handle_, buffer, count, &got);
        *received = got;
        return Checked(status, "FT_Read");
    }
    FT_STATUS Write(const uint8_t* buffer, uint32_t count, uint32_t* written) override {
        D2xxWord sent = 0;
        const FT_STATUS status = f_.Write(handle_, const_cast<uint8_t*>(buffer), count, &sent);
        *written = sent;
        return Checked(status, "FT_Write");
    }
    FT_STATUS SetBaudRate(uint32_t baudRate) override {
        return Checked(f_.SetBaudRate(handle_, baudRate), "FT_SetBaudRate");
    }
    FT_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) override {
        return Checked(f_.SetDataCharacteristics(handle_, wordLength, stopBits, parity), "FT_SetDataCharacteristics");
    }
    FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
        return Checked(f_.SetFlowControl(handle_, mode, xon, xoff), "FT_SetFlowControl");
    }
    FT_STATUS SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) override {
        return Checked(f_.SetTimeouts(handle_, readTimeout, writeTimeout), "FT_SetTimeouts");
    }
    FT_STATUS SetDtr(bool asserted) override {
        return asserted ? Checked(f_.SetDtr(handle_), "FT_SetDtr") : Checked(f_.ClrDtr(handle_), "FT_ClrDtr");
    }
    FT_STATUS SetRts(bool asserted) override {
        return asserted ? Checked(f_.SetRts(handle_), "FT_SetRts") : Checked(f_.ClrRts(handle_), "FT_ClrRts");
    }
    FT_STATUS GetQueueStatus(uint32_t* rxBytes) override {
        D2xxWord waiting = 0;
        const FT_STATUS status = f_.GetQueueStatus(handle_, &waiting);
        *rxBytes = waiting;
        return Checked(status, "FT_GetQueueStatus");
    }
    FT_STATUS Purge(uint32_t mask) override { return Checked(f_.Purge(handle_, mask), "FT_Purge"); }
    FT_STATUS GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber,
                            std::string* description) override {
        D2xxWord deviceType = 0;
        D2xxWord identifier = 0;
        char serial[FT_TEXT_BUFFER_SIZE] = {};
        char text[FT_TEXT_BUFFER_SIZE] = {};
        const FT_STATUS status = f_.GetDeviceInfo(handle_, &deviceType, &identifier, serial, text, nullptr);
        *type = deviceType;
        *id = identifier;
        serial[FT_TEXT_BUFFER_SIZE - 1] = text[FT_TEXT_BUFFER_SIZE - 1] = '\0';
        *serialNumber = TextOf(serial);
        *description = TextOf(text);
        return Checked(status, "FT_GetDeviceInfo");
    }
    device::OsError LastError() const override { return lastError_; }
    std::string SetupRemark() const override { return remark_; }

private:
    FT_STATUS Checked(FT_STATUS status, const char* call) {
        if (status == FT_OK || StillListed(f_, serial_)) return status;
        lastError_ = {};
        lastError_.HungUp = true;
        lastError_.Path = serial_;
        lastError_.Text = std::string(call) + ": " + FT_StatusName(status);
        return FT_IO_ERROR;
    }

    std::shared_ptr<const D2xxLibrary> library_;  // kept loaded while the port is open
    const D2xxFunctions& f_;
    D2xxHandle handle_;
    std::string serial_;
    std::string remark_;
    device::OsError lastError_;
};

// The COM port of each bridge that the FTDIBUS driver has given one.
std::string ComPortOfBridge(const std::vector<ComPortName>& ports, const std::string& serial) {
    for (const auto& port : ports)
        if (!serial.empty() && port.ftdiSerial == serial) return port.name;
    return {};
}

}  // namespace

FT_STATUS D2xxBackend::List(std::vector<device::DeviceEntry>& out) {
    out.clear();
    const auto library = D2xxLibrary::Get();
    if (!library) return FT_OK;
    const D2xxFunctions& f = library->Call();
    std::lock_guard lock(ListMutex());
    D2xxWord count = 0;
    if (const FT_STATUS status = f.CreateDeviceInfoList(&count); status != FT_OK) return status;
    const auto comPorts = count ? ListComPorts() : std::vector<ComPortName>{};
    for (D2xxWord index = 0; index < count; ++index) {
        D2xxWord flags = 0, type = 0, id = 0, locId = 0;
        D2xxHandle handle = nullptr;
        char serial[FT_TEXT_BUFFER_SIZE] = {};
        char description[FT_TEXT_BUFFER_SIZE] = {};
        device::DeviceEntry entry;
        entry.detailStatus = f.GetDeviceInfoDetail(index, &flags, &type, &id, &locId, serial, description, &handle);
        serial[FT_TEXT_BUFFER_SIZE - 1] = description[FT_TEXT_BUFFER_SIZE - 1] = '\0';
        entry.flags = flags;
        entry.type = type;
        entry.id = id;
        entry.locId = locId;
        entry.serialNumber = TextOf(serial);
        entry.description = TextOf(description);
        entry.path = ComPortOfBridge(comPorts, entry.serialNumber);
        if (entry.path.empty()) entry.path = "USB";
        out.push_back(std::move(entry));
    }
    return FT_OK;
}

FT_STATUS D2xxBackend::Open(const std::string& key, bool byPath, std::unique_ptr<device::Port>& port) {
    const auto library = D2xxLibrary::Get();
    if (!library || byPath || key.empty()) return FT_DEVICE_NOT_FOUND;
    const D2xxFunctions& f = library->Call();
    D2xxHandle handle = nullptr;
    std::string serial = key;
    const FT_STATUS status = f.OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
    // Not this library's bridge: the COM ports may still know the key.
    if (status == FT_DEVICE_NOT_FOUND) return status;
    if (status != FT_OK) {
        // The library opens a bridge for one program at a time: a listed bridge
        // that it cannot open is held by another.
        device::RecordOpenError(
            device::MakeOsError(key, status == FT_DEVICE_NOT_OPENED ? EBUSY : EIO,
                                std::string("библиотека FTD2XX.DLL не открыла мост: ") + FT_StatusName(status)));
        return status;
    }
    std::string remark = SetShortLatency(f, handle, key);
    port = std::make_unique<D2xxPort>(library, handle, key, std::move(remark));
    return FT_OK;
}

std::string D2xxBackend::Notice() const { return D2xxLibrary::Notice(); }

std::shared_ptr<D2xxBackend> MakeD2xxBackend() { return std::make_shared<D2xxBackend>(); }

}  // namespace korvel::ports::win32
