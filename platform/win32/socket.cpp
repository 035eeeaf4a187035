// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/win32/wide.h"

namespace korvel::platform {
namespace {

void StartWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int ErrnoOfSocket(int error) {
    switch (error) {
        case WSAEWOULDBLOCK: return EAGAIN;
        case WSAEINTR: return EINTR;
        case WSAECONNREFUSED: return ECONNREFUSED;
        case WSAECONNRESET: return ECONNRESET;
        case WSAECONNABORTED: return ECONNABORTED;
        case WSAETIMEDOUT: return ETIMEDOUT;
        case WSAEHOSTUNREACH:
        case WSAHOST_NOT_FOUND:
        case WSANO_DATA: return EHOSTUNREACH;
        case WSAENETUNREACH: return ENETUNREACH;
        case WSAENETDOWN: return ENETDOWN;
        case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
        case WSAEACCES: return EACCES;
        default: return EIO;
    }
}

// The system's own words for a Winsock error (the C runtime has none for them).
std::string Words(int error) {
    const std::string words = SystemWords(DWORD(error));
    return words.empty() ? "ошибка Winsock " + std::to_string(error) : words;
}

SocketError Failure(int error) {
    const int code = ErrnoOfSocket(error);
    return {code, code == EAGAIN || code == EINTR ? std::string() : Words(error)};
}

// 1 ready, 0 timed out, -1 failed; a connection that failed counts as ready for writing.
int Wait(SOCKET socket, bool writing, int milliseconds, SocketError& error) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int n = ::select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &limit);
    if (n == SOCKET_ERROR) {
        error = Failure(::WSAGetLastError());
        return -1;
    }
    return n > 0 ? 1 : 0;
}

}  // namespace

Socket Connect(const std::string& host, const std::string& port, int milliseconds, SocketError& failure) {
    StartWinsock();
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    if (const int lookup = ::GetAddrInfoW(Wide(host).c_str(), Wide(port).c_str(), &hints, &found); lookup != 0) {
        failure = {EHOSTUNREACH, Words(lookup), true};
        return kNoSocket;
    }
    SocketError error;
    SOCKET socket = INVALID_SOCKET;
    for (ADDRINFOW* a = found; a && socket == INVALID_SOCKET; a = a->ai_next) {
        socket = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (socket == INVALID_SOCKET) {
            error = Failure(::WSAGetLastError());
            continue;
        }
        u_long nonBlocking = 1;
        ::ioctlsocket(socket, FIONBIO, &nonBlocking);
        if (::connect(socket, a->ai_addr, int(a->ai_addrlen)) != 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
            error = Failure(::WSAGetLastError());
        } else {
            const int ready = Wait(socket, true, milliseconds, error);
            int code = 0;
            int length = sizeof code;
            if (ready == 0)
                error = {ETIMEDOUT, Words(WSAETIMEDOUT)};
            else if (ready > 0 &&
                     ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) == 0 &&
                     code != 0)
                error = Failure(code);
            if (ready > 0 && code == 0) break;
        }
        ::closesocket(socket);
        socket = INVALID_SOCKET;
    }
    ::FreeAddrInfoW(found);
    if (socket == INVALID_SOCKET) {
        failure = error;
        return kNoSocket;
    }
    // The loader's exchange is one short packet, one byte back.
    BOOL on = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return Socket(socket);
}

void CloseSocket(Socket socket) { ::closesocket(SOCKET(socket)); }

int WaitReadable(Socket socket, int milliseconds, SocketError& error) {
    return Wait(SOCKET(socket), false, milliseconds, error);
}

int WaitWritable(Socket socket, int milliseconds, SocketError& error) {
    return Wait(SOCKET(socket), true, milliseconds, error);
}

long long Receive(Socket socket, void* data, size_t size, SocketError& error) {
    const int n = ::recv(SOCKET(socket), static_cast<char*>(data), int(std::min<size_t>(size, 1 << 30)), 0);
    if (n == SOCKET_ERROR) error = Failure(::WSAGetLastError());
    return n;
}

long long Send(Socket socket, const void* data, size_t size, SocketError& error) {
    const int n = ::send(SOCKET(socket), static_cast<const char*>(data), int(std::min<size_t>(size, 1 << 30)), 0);
    if (n == SOCKET_ERROR) error = Failure(::WSAGetLastError());
    return n;
}

}  // namespace korvel::platform
