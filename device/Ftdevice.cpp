// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Ftdevice.h"

#include <memory>

#include "device/d2xx.h"
#include "device/info_fields.h"

static_assert(FT_IsDeviceGone(FT_IO_ERROR));

using korvel::device::SetIdentifier;
using korvel::device::TextOf;

FT_Device* FT_Device::Create(const char* serialNumber, FTDEV_STATUS* status) {
    return CreateWith(serialNumber, FT_OPEN_BY_SERIAL_NUMBER, status);
}

FT_Device* FT_Device::CreateForPath(const char* path, FTDEV_STATUS* status) {
    return CreateWith(path, FT_OPEN_BY_PATH, status);
}

FT_Device* FT_Device::CreateWith(const char* key, uint32_t openFlags, FTDEV_STATUS* status) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<FT_Device> device(new FT_Device());
    device->Info.SerialNumber = key ? key : "";
    device->OpenFlags = openFlags;
    const FTDEV_STATUS result = device->Open();
    if (result == FTDEV_OK) return device.release();
    if (status) *status = result;
    return nullptr;  // the half-made object closes whatever it holds
}

FT_OsError FT_Device::LastOsError() const { return Handle ? korvel::device::PortLastError(Handle) : FT_OsError{}; }

std::string FT_Device::SetupRemark() const { return Handle ? korvel::device::PortSetupRemark(Handle) : std::string(); }

FT_OsError FT_Device::LastOpenError() { return korvel::device::LastOpenError(); }

std::string FT_CauseLine(const FT_OsError& error) { return korvel::device::CauseLine(error); }

FT_Device::~FT_Device() { Close(); }

FTDEV_STATUS FT_Device::Open() {
    Close();
    const FT_STATUS status = FT_OpenEx(Info.SerialNumber.c_str(), OpenFlags, &Handle);
    if (status != FT_OK) return status;
    UpdateInfo();
    return FTDEV_OK;
}

void FT_Device::Close() {
    if (Handle) FT_Close(Handle);
    Handle = nullptr;
}

void FT_Device::UpdateInfo() {
    if (!Handle) return;
    char serialNumber[FT_TEXT_BUFFER_SIZE] = {};
    char description[FT_TEXT_BUFFER_SIZE] = {};
    uint32_t id = 0;
    // A failure leaves the cleared buffers, so the description becomes empty.
    FT_GetDeviceInfo(Handle, &Info.DeviceType, &id, serialNumber, description, nullptr);
    SetIdentifier(Info, id);
    // The serial number stays the one the object was created for.
    Info.Description = TextOf(description);
}

FTDEV_STATUS FT_Device::SetBaudRate(uint32_t baudRate) { return FT_SetBaudRate(Handle, baudRate); }

FTDEV_STATUS FT_Device::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    return FT_SetDataCharacteristics(Handle, wordLength, stopBits, parity);
}

FTDEV_STATUS FT_Device::SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) {
    return FT_SetFlowControl(Handle, mode, xon, xoff);
}

FTDEV_STATUS FT_Device::SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) {
    return FT_SetTimeouts(Handle, readTimeout, writeTimeout);
}

FTDEV_STATUS FT_Device::Read(void* buffer, uint32_t count, uint32_t* delivered) {
    const FT_STATUS status = FT_Read(Handle, buffer, count, delivered);
    if (status != FT_OK) return status;
    if (*delivered == 0) return FTDEV_ERROR_TIMEOUT;
    return FTDEV_OK;
}

FTDEV_STATUS FT_Device::ReadExact(void* buffer, uint32_t count, uint32_t* received) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    *received = 0;
    while (*received < count) {
        uint32_t delivered = 0;
        const FT_STATUS status = FT_Read(Handle, bytes + *received, count - *received, &delivered);
        // Silence wins over the status: a failed read that brought nothing is
        // reported as the line having gone quiet.
        if (delivered == 0) return FTDEV_ERROR_TIMEOUT;
        if (status != FT_OK) return status;
        *received += delivered;
    }
    return FTDEV_OK;
}

FTDEV_STATUS FT_Device::Write(const void* buffer, uint32_t count, uint32_t* written) {
    return FT_Write(Handle, buffer, count, written);
}

FTDEV_STATUS FT_Device::SetDtr(int flag) { return flag ? FT_SetDtr(Handle) : FT_ClrDtr(Handle); }

FTDEV_STATUS FT_Device::SetRts(int flag) { return flag ? FT_SetRts(Handle) : FT_ClrRts(Handle); }

int32_t FT_Device::GetQueueStatus(FTDEV_STATUS* status) {
    uint32_t count = 0;
    const FT_STATUS result = FT_GetQueueStatus(Handle, &count);
    if (status) *status = result;
    if (result != FT_OK) return -1;
    return static_cast<int32_t>(count);
}

FTDEV_STATUS FT_Device::PurgeReceive() { return FT_Purge(Handle, FT_PURGE_RX); }
