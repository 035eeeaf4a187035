// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small D2XX-shaped API of our own: the calls that FT_Device and
// EnumerateDevices make, with D2XX's status numbers. Behind it stand backends
// chosen at run time (real serial ports, the simulated board, a test double).
// Only device/ includes this header.
#include <cstdint>

using FT_HANDLE = void*;
using FT_STATUS = uint32_t;

// D2XX's status words in their order, from 0: the enum and the names that
// FT_StatusName gives are both made from this one list.
// clang-format off
#define KORVEL_D2XX_STATUSES(X)                                                                      \
    X(FT_OK) X(FT_INVALID_HANDLE) X(FT_DEVICE_NOT_FOUND) X(FT_DEVICE_NOT_OPENED) X(FT_IO_ERROR)       \
    X(FT_INSUFFICIENT_RESOURCES) X(FT_INVALID_PARAMETER) X(FT_INVALID_BAUD_RATE)                     \
    X(FT_DEVICE_NOT_OPENED_FOR_ERASE) X(FT_DEVICE_NOT_OPENED_FOR_WRITE) X(FT_FAILED_TO_WRITE_DEVICE) \
    X(FT_EEPROM_READ_FAILED) X(FT_EEPROM_WRITE_FAILED) X(FT_EEPROM_ERASE_FAILED)                     \
    X(FT_EEPROM_NOT_PRESENT) X(FT_EEPROM_NOT_PROGRAMMED) X(FT_INVALID_ARGS) X(FT_NOT_SUPPORTED)      \
    X(FT_OTHER_ERROR)
// clang-format on

enum : FT_STATUS {
#define KORVEL_STATUS_ENUMERATOR(name) name,
    KORVEL_D2XX_STATUSES(KORVEL_STATUS_ENUMERATOR)
#undef KORVEL_STATUS_ENUMERATOR
};

// FT_OpenEx flags.
constexpr uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr uint32_t FT_OPEN_BY_PATH = 0x100;  // ours: any serial device by its path

// FT_Purge masks.
constexpr uint32_t FT_PURGE_RX = 1;
constexpr uint32_t FT_PURGE_TX = 2;

// FT_SetDataCharacteristics codes.
constexpr uint8_t FT_BITS_8 = 8;
constexpr uint8_t FT_BITS_7 = 7;
constexpr uint8_t FT_STOP_BITS_1 = 0;
constexpr uint8_t FT_STOP_BITS_2 = 2;
constexpr uint8_t FT_PARITY_NONE = 0;
constexpr uint8_t FT_PARITY_ODD = 1;
constexpr uint8_t FT_PARITY_EVEN = 2;
constexpr uint8_t FT_PARITY_MARK = 3;
constexpr uint8_t FT_PARITY_SPACE = 4;

// FT_SetFlowControl modes.
constexpr uint16_t FT_FLOW_NONE = 0x0000;
constexpr uint16_t FT_FLOW_RTS_CTS = 0x0100;
constexpr uint16_t FT_FLOW_DTR_DSR = 0x0200;
constexpr uint16_t FT_FLOW_XON_XOFF = 0x0400;

// Device type codes of FT_GetDeviceInfo and FT_GetDeviceInfoDetail.
constexpr uint32_t FT_DEVICE_BM = 0;
constexpr uint32_t FT_DEVICE_AM = 1;
constexpr uint32_t FT_DEVICE_UNKNOWN = 3;
constexpr uint32_t FT_DEVICE_2232C = 4;
constexpr uint32_t FT_DEVICE_232R = 5;
constexpr uint32_t FT_DEVICE_2232H = 6;
constexpr uint32_t FT_DEVICE_4232H = 7;
constexpr uint32_t FT_DEVICE_232H = 8;
constexpr uint32_t FT_DEVICE_X_SERIES = 9;

// The serial-number and description buffers handed to FT_GetDeviceInfo and
// FT_GetDeviceInfoDetail hold this many bytes; longer texts are cut so that
// the terminating zero always fits.
constexpr uint32_t FT_TEXT_BUFFER_SIZE = 256;

FT_STATUS FT_CreateDeviceInfoList(uint32_t* numDevices);
FT_STATUS FT_GetDeviceInfoDetail(uint32_t index, uint32_t* flags, uint32_t* type, uint32_t* id, uint32_t* locId,
                                 char* serialNumber, char* description, FT_HANDLE* handle);
FT_STATUS FT_OpenEx(const void* arg, uint32_t flags, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, uint32_t* type, uint32_t* id, char* serialNumber, char* description,
                           void* reserved);
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t count, uint32_t* received);
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* written);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity);
FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff);
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeout, uint32_t writeTimeout);
FT_STATUS FT_SetDtr(FT_HANDLE handle);
FT_STATUS FT_ClrDtr(FT_HANDLE handle);
FT_STATUS FT_SetRts(FT_HANDLE handle);
FT_STATUS FT_ClrRts(FT_HANDLE handle);
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes);
FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask);
