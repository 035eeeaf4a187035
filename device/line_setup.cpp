// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/line_setup.h"

#include "device/d2xx.h"

void SetUpConnectedLine(FT_Device& device, uint32_t baudRate) {
    device.SetBaudRate(baudRate);
    device.SetDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    device.SetFlowControl(FT_FLOW_NONE, 0, 0);
    device.SetTimeouts(kPortTimeoutMs, kPortTimeoutMs);
}
