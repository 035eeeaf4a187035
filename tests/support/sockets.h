// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few socket calls a test's own server needs, on Linux and on Windows
// (Winsock) alike.
#include <cstdint>

#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

namespace korvel::test_support {

using SocketFd = SOCKET;
inline constexpr SocketFd kNoSocketFd = INVALID_SOCKET;
inline constexpr int kSendNoSignal = 0;
inline constexpr int kShutBoth = SD_BOTH;
inline constexpr int kSocketFlags = 0;

inline void StartSockets() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
}
inline int CloseSocketFd(SocketFd fd) { return ::closesocket(fd); }
inline int PollSockets(pollfd* items, unsigned count, int milliseconds) {
    return ::WSAPoll(items, count, milliseconds);
}
inline long long SendBytes(SocketFd fd, const void* data, size_t size) {
    return ::send(fd, static_cast<const char*>(data), int(size), 0);
}
inline long long ReceiveBytes(SocketFd fd, void* data, size_t size) {
    return ::recv(fd, static_cast<char*>(data), int(size), 0);
}

}  // namespace korvel::test_support

#else

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::test_support {

using SocketFd = int;
inline constexpr SocketFd kNoSocketFd = -1;
inline constexpr int kSendNoSignal = MSG_NOSIGNAL;
inline constexpr int kShutBoth = SHUT_RDWR;
// Not handed down to the programs a test starts.
inline constexpr int kSocketFlags = SOCK_CLOEXEC;

inline void StartSockets() {}
inline int CloseSocketFd(SocketFd fd) { return ::close(fd); }
inline int PollSockets(pollfd* items, unsigned count, int milliseconds) { return ::poll(items, count, milliseconds); }
inline long long SendBytes(SocketFd fd, const void* data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL); }
inline long long ReceiveBytes(SocketFd fd, void* data, size_t size) { return ::recv(fd, data, size, 0); }

}  // namespace korvel::test_support

#endif

namespace korvel::test_support {

// A TCP socket of the test's own on a port of 127.0.0.1 that the system chose,
// listening when `backlog` is above 0; a small receive window when
// `receiveBuffer` is above 0, so that what is not read stops the sender soon.
// `port` is 0 when the system refused.
struct LoopbackSocket {
    SocketFd fd = kNoSocketFd;
    uint16_t port = 0;
};

inline LoopbackSocket BindLoopback(int backlog, int receiveBuffer = 0) {
    StartSockets();
    LoopbackSocket bound;
    bound.fd = ::socket(AF_INET, SOCK_STREAM | kSocketFlags, 0);
    if (receiveBuffer > 0)
        ::setsockopt(bound.fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                     sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(bound.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        (backlog <= 0 || ::listen(bound.fd, backlog) == 0) &&
        ::getsockname(bound.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound.port = ntohs(address.sin_port);
    return bound;
}

}  // namespace korvel::test_support
