// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/win32/com_port.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/wide.h"
#include "ports/win32/os_error_win32.h"

namespace korvel::ports::win32 {
namespace {

HANDLE Native(void* handle) { return static_cast<HANDLE>(handle); }

// D2XX's read semantics: wait until the count has arrived or the time-out
// has passed; a time-out of 0 returns at once with what is there. Writes wait
// at most their time-out; 0 (which Win32 would take as "no limit") becomes the
// shortest wait there is.
COMMTIMEOUTS D2xxTimeouts(uint32_t readMs, uint32_t writeMs) {
    COMMTIMEOUTS timeouts{};
    if (readMs == 0) {
        timeouts.ReadIntervalTimeout = MAXDWORD;
    } else {
        timeouts.ReadTotalTimeoutConstant = readMs;
    }
    timeouts.WriteTotalTimeoutConstant = writeMs == 0 ? 1 : writeMs;
    return timeouts;
}

}  // namespace

ComPort::ComPort(void* handle, std::string name, const device::DeviceEntry& identity)
    : handle_(handle), name_(std::move(name)), identity_(identity) {}

FT_STATUS ComPort::Open(const std::string& name, const device::DeviceEntry& identity,
                        std::unique_ptr<device::Port>& port) {
    const std::wstring path = L"\\\\.\\" + platform::Wide(name);
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        const device::OsError error = OpenError(name, code);
        device::RecordOpenError(error);
        return error.Errno == ENOENT ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
    }
    // Windows' serial drivers raise DTR and RTS on opening, which holds the
    // board in reset. They are let go at once, RTS first, so that the chip
    // leaving reset starts its program rather than its loader; the line
    // settings below keep them released. A port without modem lines (a
    // pseudo-terminal under Wine) refuses these; the settings follow anyway.
    ::EscapeCommFunction(handle, CLRRTS);
    ::EscapeCommFunction(handle, CLRDTR);
    std::unique_ptr<ComPort> opened(new ComPort(handle, name, identity));
    ::SetupComm(handle, 4096, 4096);
    // Raw bytes, no handshake, no character replaced or dropped.
    opened->ChangeState(
        [](DCB& dcb) {
            dcb.fBinary = TRUE;
            dcb.fOutxCtsFlow = FALSE;
            dcb.fOutxDsrFlow = FALSE;
            dcb.fDsrSensitivity = FALSE;
            dcb.fOutX = FALSE;
            dcb.fInX = FALSE;
            dcb.fErrorChar = FALSE;
            dcb.fNull = FALSE;
            dcb.fAbortOnError = FALSE;
            dcb.fRtsControl = RTS_CONTROL_DISABLE;
            dcb.fDtrControl = DTR_CONTROL_DISABLE;
        },
        FT_IO_ERROR);
    opened->SetTimeouts(500, 500);
    opened->lastError_ = {};
    port = std::move(opened);
    return FT_OK;
}

ComPort::~ComPort() { ::CloseHandle(Native(handle_)); }

FT_STATUS ComPort::Failed(FT_STATUS status) {
    const DWORD code = ::GetLastError();
    lastError_ = PortError(name_, code);
    return lastError_.HungUp ? FT_IO_ERROR : status;
}

template <typename Change>
FT_STATUS ComPort::ChangeState(Change change, FT_STATUS refused) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(Native(handle_), &dcb)) return Failed(FT_IO_ERROR);
    change(dcb);
    // SetCommState drives DTR and RTS as the DCB says: as they are held now,
    // unless a handshake has them.
    if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE) dcb.fDtrControl = dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) dcb.fRtsControl = rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    return ::SetCommState(Native(handle_), &dcb) ? FT_OK : Failed(refused);
}

FT_STATUS ComPort::Read(uint8_t* buffer, uint32_t count, uint32_t* received) {
    DWORD got = 0;
    const BOOL done = ::ReadFile(Native(handle_), buffer, count, &got, nullptr);
    *received = got;
    // A read that the time-out ends early is no failure: the count says how much came.
    return done ? FT_OK : Failed(FT_IO_ERROR);
}

FT_STATUS ComPort::Write(const uint8_t* buffer, uint32_t count, uint32_t* written) {
    DWORD sent = 0;
    const BOOL done = ::WriteFile(Native(handle_), buffer, count, &sent, nullptr);
    *written = sent;
    return done ? FT_OK : Failed(FT_IO_ERROR);
}

FT_STATUS ComPort::SetBaudRate(uint32_t baudRate) {
    if (baudRate == 0) return FT_INVALID_BAUD_RATE;
    return ChangeState([&](DCB& dcb) { dcb.BaudRate = baudRate; }, FT_INVALID_BAUD_RATE);
}

FT_STATUS ComPort::SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
    if (wordLength != FT_BITS_7 && wordLength != FT_BITS_8) return FT_INVALID_PARAMETER;
    if (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) return FT_INVALID_PARAMETER;
    if (parity > FT_PARITY_SPACE) return FT_INVALID_PARAMETER;
    // D2XX's parity codes are Win32's (none, odd, even, mark, space).
    return ChangeState(
        [&](DCB& dcb) {
            dcb.ByteSize = wordLength;
            dcb.StopBits = stopBits == FT_STOP_BITS_1 ? ONESTOPBIT : TWOSTOPBITS;
            dcb.Parity = parity;
            dcb.fParity = parity != FT_PARITY_NONE;
        },
        FT_INVALID_PARAMETER);
}

FT_STATUS ComPort::SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) {
    if (mode != FT_FLOW_NONE && mode != FT_FLOW_RTS_CTS && mode != FT_FLOW_DTR_DSR && mode != FT_FLOW_XON_XOFF)
        return FT_INVALID_PARAMETER;
    // The handshake lines are left to the driver only when asked for; otherwise
    // DTR and RTS stay where SetDtr and SetRts put them.
    return ChangeState(
        [&](DCB& dcb) {
            dcb.fOutxCtsFlow = mode == FT_FLOW_RTS_CTS;
            dcb.fRtsControl = mode == FT_FLOW_RTS_CTS ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
            dcb.fOutxDsrFlow = mode == FT_FLOW_DTR_DSR;
            dcb.fDtrControl = mode == FT_FLOW_DTR_DSR ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
            dcb.fOutX = dcb.fInX = mode == FT_FLOW_XON_XOFF;
            dcb.XonChar = static_cast<char>(xon);
            dcb.XoffChar = static_cast<char>(xoff);
        },
        FT_IO_ERROR);
}

FT_STATUS ComPort::SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) {
    COMMTIMEOUTS timeouts = D2xxTimeouts(readTimeout, writeTimeout);
    return ::SetCommTimeouts(Native(handle_), &timeouts) ? FT_OK : Failed(FT_IO_ERROR);
}

FT_STATUS ComPort::SetDtr(bool asserted) {
    if (!::EscapeCommFunction(Native(handle_), asserted ? SETDTR : CLRDTR)) return Failed(FT_IO_ERROR);
    dtr_ = asserted;
    return FT_OK;
}

FT_STATUS ComPort::SetRts(bool asserted) {
    if (!::EscapeCommFunction(Native(handle_), asserted ? SETRTS : CLRRTS)) return Failed(FT_IO_ERROR);
    rts_ = asserted;
    return FT_OK;
}

FT_STATUS ComPort::GetQueueStatus(uint32_t* rxBytes) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(Native(handle_), &errors, &status)) return Failed(FT_IO_ERROR);
    *rxBytes = status.cbInQue;
    return FT_OK;
}

FT_STATUS ComPort::Purge(uint32_t mask) {
    DWORD flags = 0;
    if (mask & FT_PURGE_RX) flags |= PURGE_RXCLEAR;
    if (mask & FT_PURGE_TX) flags |= PURGE_TXCLEAR;
    if (!flags) return FT_OK;
    return ::PurgeComm(Native(handle_), flags) ? FT_OK : Failed(FT_IO_ERROR);
}

FT_STATUS ComPort::GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber, std::string* description) {
    *type = identity_.type;
    *id = identity_.id;
    *serialNumber = identity_.serialNumber;
    *description = identity_.description;
    return FT_OK;
}

}  // namespace korvel::ports::win32
