// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/ser2net_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/sockets.h"

extern char** environ;

namespace korvel::testing {
namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port that nothing listens on now.
uint16_t FreePort() {
    const test_support::LoopbackSocket bound = test_support::BindLoopback(0);
    ::close(bound.fd);
    return bound.port;
}

bool Listening(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Ser2netServer::Ser2netServer(const std::filesystem::path& dir, const std::string& device) {
    const uint16_t port = FreePort();
    if (port == 0) return;
    const auto config = dir / "ser2net.yaml";
    // The line starts at a speed the host does not use, so that a test sees
    // the host's own setting arrive.
    std::ofstream(config) << "%YAML 1.1\n---\n"
                             "connection: &bench\n"
                             "    accepter: telnet(rfc2217),tcp,127.0.0.1,"
                          << port
                          << "\n"
                             "    connector: serialdev,"
                          << device
                          << ",115200n81,local\n"
                             "    options:\n"
                             "      kickolduser: true\n"
                             "      mdns: false\n";
    std::vector<std::string> args = {
        "ser2net", "-n", "-u", "-c", config.string(), "-P", (dir / "ser2net.pid").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own complaints (no mDNS here) go to a file of the test's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "ser2net.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawnp(&pid_, "ser2net", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    // Awaited: the server listens once it has read its configuration.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Listening(port)) {
        if (std::chrono::steady_clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    url_ = "rfc2217://127.0.0.1:" + std::to_string(port);
}

Ser2netServer::~Ser2netServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace korvel::testing
