// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Ftdevice.h"
#include "device/d2xx.h"
#include "device/info_fields.h"

using korvel::device::SetIdentifier;
using korvel::device::TextOf;

FTDEV_STATUS EnumerateDevices(FT_DeviceList& list) {
    uint32_t count = 0;
    const FT_STATUS status = FT_CreateDeviceInfoList(&count);
    if (status != FT_OK) return status;  // the caller's list stays as it was

    list.clear();
    for (uint32_t index = 0; index < count; ++index) {
        FT_DeviceInfo info;
        char serialNumber[FT_TEXT_BUFFER_SIZE] = {};
        char description[FT_TEXT_BUFFER_SIZE] = {};
        uint32_t id = 0;
        uint32_t flags = 0;
        uint32_t locId = 0;
        FT_HANDLE handle = nullptr;
        if (FT_GetDeviceInfoDetail(index, &flags, &info.DeviceType, &id, &locId, serialNumber, description, &handle) !=
            FT_OK)
            continue;  // a device that cannot be described is left out
        SetIdentifier(info, id);
        info.SerialNumber = TextOf(serialNumber);
        info.Description = TextOf(description);
        list.push_back(info);
    }
    return FTDEV_OK;
}
