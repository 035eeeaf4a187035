// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvel::platform {

Socket Connect(const std::string& host, const std::string& port, int milliseconds, SocketError& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        // A name that cannot be found: no errno of its own, the resolver's words.
        failure = {EHOSTUNREACH, ::gai_strerror(lookup), true};
        return kNoSocket;
    }
    int error = 0;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            fd = -1;
            continue;
        }
        pollfd item{fd, POLLOUT, 0};
        const int ready = ::poll(&item, 1, milliseconds);
        socklen_t length = sizeof error;
        if (ready <= 0)
            error = ready == 0 ? ETIMEDOUT : errno;
        else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        failure = {error, {}};
        return kNoSocket;
    }
    // The loader's exchange is one short packet, one byte back.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void CloseSocket(Socket socket) { ::close(int(socket)); }

namespace {

int Wait(Socket socket, short events, int milliseconds, SocketError& error) {
    pollfd item{int(socket), events, 0};
    const int ready = ::poll(&item, 1, milliseconds);
    if (ready < 0) error = {errno, {}};
    return ready < 0 ? -1 : ready > 0 ? 1 : 0;
}

}  // namespace

int WaitReadable(Socket socket, int milliseconds, SocketError& error) {
    return Wait(socket, POLLIN, milliseconds, error);
}

int WaitWritable(Socket socket, int milliseconds, SocketError& error) {
    return Wait(socket, POLLOUT, milliseconds, error);
}

long long Receive(Socket socket, void* data, size_t size, SocketError& error) {
    const ssize_t n = ::recv(int(socket), data, size, 0);
    if (n < 0) error = {errno == EWOULDBLOCK ? EAGAIN : errno, {}};
    return n;
}

long long Send(Socket socket, const void* data, size_t size, SocketError& error) {
    const ssize_t n = ::send(int(socket), data, size, MSG_NOSIGNAL);
    if (n < 0) error = {errno == EWOULDBLOCK ? EAGAIN : errno, {}};
    return n;
}

}  // namespace korvel::platform
