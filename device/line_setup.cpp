// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/line_setup.h"

#include "device/d2xx.h"

FTDEV_STATUS SetUpConnectedLine(FT_Device& device, uint32_t baudRate, const std::function<bool()>& stopped) {
    const auto go = [&] { return !stopped || !stopped(); };
    const FTDEV_STATUS speed = device.SetBaudRate(baudRate);
    if (go()) device.SetDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    if (go()) device.SetFlowControl(FT_FLOW_NONE, 0, 0);
    device.SetTimeouts(kPortTimeoutMs, kPortTimeoutMs);
    return speed == FT_INVALID_BAUD_RATE ? speed : FTDEV_OK;
}
