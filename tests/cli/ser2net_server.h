// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ser2net, the network serial server of a bench machine, run for one test: it
// serves one serial device in RFC 2217 mode on a free port of 127.0.0.1.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace korvel::testing {

class Ser2netServer {
public:
    // Writes the configuration into `dir` and starts the server; `url()` is
    // empty when it could not be started.
    Ser2netServer(const std::filesystem::path& dir, const std::string& device);
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    // "rfc2217://127.0.0.1:PORT".
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace korvel::testing
