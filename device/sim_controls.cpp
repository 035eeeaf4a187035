// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/sim_controls.h"

#include <charconv>
#include <cmath>

#include "device/simulator_notes.h"

namespace korvel::device {

bool IsSimulatorSerial(const std::string& serialNumber) { return serialNumber == kSimulatorSerial; }

bool ParseAdcSetting(const std::string& text, int& channel, double& volts) {
    const auto eq = text.find('=');
    if (eq != 1 || text[0] < '0' || text[0] > '7') return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + 2, end, volts);
    if (ec != std::errc() || ptr != end || !std::isfinite(volts)) return false;
    channel = text[0] - '0';
    return true;
}

bool ParsePinSetting(const std::string& text, int& port, int& bit, bool& low) {
    if (text.size() != 6 || (text[0] != 'P' && text[0] != 'p') || text[2] != '.' || text[4] != '=') return false;
    if (text[1] < '0' || text[1] > '3' || text[3] < '0' || text[3] > '7' || (text[5] != '0' && text[5] != '1'))
        return false;
    port = text[1] - '0';
    bit = text[3] - '0';
    low = text[5] == '0';
    return true;
}

}  // namespace korvel::device
