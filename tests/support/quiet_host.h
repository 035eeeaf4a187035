// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The programmer's host as a window nobody touches: the loader's line speed for
// the operation, the user's afterwards, its log lines kept. Sleep waits only
// when asked: the steps on a real line need their spacing, the virtual board's
// clock does not.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "device/Ftdevice.h"
#include "programmer/loader_session.h"

namespace korvel::test_support {

class QuietHost final : public programmer::OperationHost {
public:
    QuietHost(FT_Device& device, uint32_t userBaud, bool realWaits = false)
        : device_(device), userBaud_(userBaud), realWaits_(realWaits) {}
    void LogMessage(const std::string& utf8) override { log.push_back(utf8); }
    void BeginOperation() override { device_.SetBaudRate(programmer::LOADER_BAUD_RATE); }
    void EndOperation() override { device_.SetBaudRate(userBaud_); }
    void ProcessMessages() override {}
    void Sleep(int ms) override {
        if (realWaits_) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool StopRequested() const override { return false; }
    void ForgetStopRequest() override {}
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
    void SetProgressText(const std::string&) override {}

    std::vector<std::string> log;

private:
    FT_Device& device_;
    uint32_t userBaud_;
    bool realWaits_;
};

}  // namespace korvel::test_support
