// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real pseudo-terminal pair: the test plays the far end on the master and
// the code under test opens the slave by its path.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::device::testing {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int SlaveFd() const { return slave_; }

    void WriteFromFarEnd(const std::string& bytes);
    // What reached the far end, waiting until `count` bytes came or `limit` passed.
    std::string ReadAtFarEnd(std::size_t count, std::chrono::milliseconds limit);
    // The far end goes away, as an unplugged bridge does.
    void HangUp();

    // The line speed the slave's settings hold now (termios2, so that
    // speeds without a B constant show too).
    uint32_t SlaveSpeed() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace korvel::device::testing
