// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few socket calls a test's own server needs, on Linux and on Windows
// (Winsock) alike.
#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

namespace korvel::test_support {

using SocketFd = SOCKET;
inline constexpr SocketFd kNoSocketFd = INVALID_SOCKET;
inline constexpr int kSendNoSignal = 0;
inline constexpr int kShutBoth = SD_BOTH;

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

inline void StartSockets() {}
inline int CloseSocketFd(SocketFd fd) { return ::close(fd); }
inline int PollSockets(pollfd* items, unsigned count, int milliseconds) { return ::poll(items, count, milliseconds); }
inline long long SendBytes(SocketFd fd, const void* data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL); }
inline long long ReceiveBytes(SocketFd fd, void* data, size_t size) { return ::recv(fd, data, size, 0); }

}  // namespace korvel::test_support

#endif
