// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TCP connections for network ports, non-blocking. Failures give errno's
// values (Windows' mapped to them) and, where errno has no words of its own
// for them, the system's.
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::platform {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

struct SocketError {
    int code = 0;
    std::string text;           // empty: errno's own words
    bool nameNotFound = false;  // the host's name could not be looked up
};

// Connected within `milliseconds`, with Nagle's delay off; kNoSocket and `error` on failure.
Socket Connect(const std::string& host, const std::string& port, int milliseconds, SocketError& error);
void CloseSocket(Socket socket);

// 1 ready, 0 not within `milliseconds`, -1 failed (`error`; EINTR when a signal came).
int WaitReadable(Socket socket, int milliseconds, SocketError& error);
int WaitWritable(Socket socket, int milliseconds, SocketError& error);
// Bytes moved, 0 for a closed connection (receiving), -1 with `error`
// (EAGAIN when nothing can move now, EINTR when a signal came).
long long Receive(Socket socket, void* data, size_t size, SocketError& error);
long long Send(Socket socket, const void* data, size_t size, SocketError& error);

}  // namespace korvel::platform
