// SPDX-License-Identifier: GPL-3.0-or-later
// The D2XX-shaped calls over the installed backends: a listing snapshot for
// the index-based queries and a table of opened ports behind the handles.
#include "device/d2xx.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "device/handle_table.h"
#include "device/registry.h"
#include "device/trace.h"

namespace korvel::device {
namespace {

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

// What the last successful FT_CreateDeviceInfoList saw.
struct Snapshot {
    std::mutex mutex;
    std::vector<DeviceEntry> entries;
};

Snapshot& ListSnapshot() {
    static Snapshot snapshot;
    return snapshot;
}

// Copies a text into a caller's FT_TEXT_BUFFER_SIZE buffer, always terminated.
void CopyText(const std::string& text, char* buffer) {
    if (!buffer) return;
    const std::size_t length = std::min<std::size_t>(text.size(), FT_TEXT_BUFFER_SIZE - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

template <typename T>
void Put(T* place, T value) {
    if (place) *place = value;
}

}  // namespace

std::size_t OpenHandleCount() { return Handles().Size(); }

OsError PortLastError(void* handle) {
    OsError error;
    Handles().With(handle, [&](Port& port) {
        error = port.LastError();
        return FT_STATUS{FT_OK};
    });
    return error;
}

std::string PortSetupRemark(void* handle) {
    std::string remark;
    Handles().With(handle, [&](Port& port) {
        remark = port.SetupRemark();
        return FT_STATUS{FT_OK};
    });
    return remark;
}

}  // namespace korvel::device

using korvel::device::Handles;
using korvel::device::Port;

FT_STATUS FT_CreateDeviceInfoList(uint32_t* numDevices) {
    std::vector<korvel::device::DeviceEntry> entries;
    const FT_STATUS status = korvel::device::ListDevicesWithPaths(entries);
    if (status != FT_OK) return status;
    auto& snapshot = korvel::device::ListSnapshot();
    std::lock_guard lock(snapshot.mutex);
    snapshot.entries = std::move(entries);
    korvel::device::Put(numDevices, static_cast<uint32_t>(snapshot.entries.size()));
    return FT_OK;
}

FT_STATUS FT_GetDeviceInfoDetail(uint32_t index, uint32_t* flags, uint32_t* type, uint32_t* id, uint32_t* locId,
                                 char* serialNumber, char* description, FT_HANDLE* handle) {
    using namespace korvel::device;
    auto& snapshot = ListSnapshot();
    std::lock_guard lock(snapshot.mutex);
    if (index >= snapshot.entries.size()) return FT_DEVICE_NOT_FOUND;
    const DeviceEntry& entry = snapshot.entries[index];
    if (entry.detailStatus != FT_OK) return entry.detailStatus;
    Put(flags, entry.flags);
    Put(type, entry.type);
    Put(id, entry.id);
    Put(locId, entry.locId);
    CopyText(entry.serialNumber, serialNumber);
    CopyText(entry.description, description);
    Put<FT_HANDLE>(handle, nullptr);
    return FT_OK;
}

FT_STATUS FT_OpenEx(const void* arg, uint32_t flags, FT_HANDLE* handle) {
    korvel::device::RecordOpenError({});  // an earlier open's error must not be reported for this one
    if (!handle) return FT_INVALID_PARAMETER;
    *handle = nullptr;
    if (!arg || (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_PATH)) return FT_INVALID_PARAMETER;
    const std::string key(static_cast<const char*>(arg));
    // The first backend that knows the device decides; the others are not asked.
    for (const auto& backend : korvel::device::InstalledBackends()) {
        std::unique_ptr<Port> port;
        const FT_STATUS status = backend->Open(key, flags == FT_OPEN_BY_PATH, port);
        if (status == FT_DEVICE_NOT_FOUND) continue;
        if (status != FT_OK) return status;
        if (!port) return FT_OTHER_ERROR;
        *handle = Handles().Insert(korvel::device::Traced(std::move(port), key));
        return FT_OK;
    }
    if (korvel::device::LastOpenError().Empty())
        korvel::device::RecordOpenError(korvel::device::MakeOsError(key, ENODEV));
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS FT_Close(FT_HANDLE handle) { return Handles().Remove(handle) ? FT_OK : FT_INVALID_HANDLE; }

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, uint32_t* type, uint32_t* id, char* serialNumber, char* description,
                           void* /*reserved*/) {
    return Handles().With(handle, [&](Port& port) {
        uint32_t portType = 0;
        uint32_t portId = 0;
        std::string serial;
        std::string text;
        const FT_STATUS status = port.GetDeviceInfo(&portType, &portId, &serial, &text);
        if (status != FT_OK) return status;
        korvel::device::Put(type, portType);
        korvel::device::Put(id, portId);
        korvel::device::CopyText(serial, serialNumber);
        korvel::device::CopyText(text, description);
        return FT_STATUS{FT_OK};
    });
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t count, uint32_t* received) {
    if (!received || (!buffer && count)) return FT_INVALID_PARAMETER;
    *received = 0;
    return Handles().With(handle,
                          [&](Port& port) { return port.Read(static_cast<uint8_t*>(buffer), count, received); });
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* written) {
    if (!written || (!buffer && count)) return FT_INVALID_PARAMETER;
    *written = 0;
    return Handles().With(handle,
                          [&](Port& port) { return port.Write(static_cast<const uint8_t*>(buffer), count, written); });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate) {
    return Handles().With(handle, [&](Port& port) { return port.SetBaudRate(baudRate); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    return Handles().With(handle,
                          [&](Port& port) { return port.SetDataCharacteristics(wordLength, stopBits, parity); });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff) {
    return Handles().With(handle, [&](Port& port) { return port.SetFlowControl(mode, xon, xoff); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeout, uint32_t writeTimeout) {
    return Handles().With(handle, [&](Port& port) { return port.SetTimeouts(readTimeout, writeTimeout); });
}

FT_STATUS FT_SetDtr(FT_HANDLE handle) {
    return Handles().With(handle, [](Port& port) { return port.SetDtr(true); });
}

FT_STATUS FT_ClrDtr(FT_HANDLE handle) {
    return Handles().With(handle, [](Port& port) { return port.SetDtr(false); });
}

FT_STATUS FT_SetRts(FT_HANDLE handle) {
    return Handles().With(handle, [](Port& port) { return port.SetRts(true); });
}

FT_STATUS FT_ClrRts(FT_HANDLE handle) {
    return Handles().With(handle, [](Port& port) { return port.SetRts(false); });
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
    if (!rxBytes) return FT_INVALID_PARAMETER;
    *rxBytes = 0;
    return Handles().With(handle, [&](Port& port) { return port.GetQueueStatus(rxBytes); });
}

FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) {
    return Handles().With(handle, [&](Port& port) { return port.Purge(mask); });
}
