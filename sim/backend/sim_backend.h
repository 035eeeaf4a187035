// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated training board as one more device: an FT232R with a fixed
// serial number and the description "Виртуальный стенд ADuC842" (in
// Windows-1251, as every narrow text). It is listed only when a program asks
// for it: the switch --simulator, or KORVEL_SIMULATOR=1 in the environment.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/backend.h"
#include "sim/backend/sim_controls.h"
#include "sim/board/board.h"

namespace korvel::sim {

inline constexpr char kSimulatorPath[] = "simulator";
inline constexpr uint32_t kSimulatorId = 0x04036001;  // FTDI's vendor id, the FT232R's product id

// The description, UTF-8; the backend gives it in Windows-1251.
std::string SimulatorDescriptionUtf8();

// One board as a device. Opens by serial number, or by the path "simulator".
class SimBackend final : public device::Backend {
public:
    explicit SimBackend(std::shared_ptr<Board> board);

    FT_STATUS List(std::vector<device::DeviceEntry>& out) override;
    FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<device::Port>& port) override;

    const std::shared_ptr<Board>& board() const { return board_; }

private:
    std::shared_ptr<Board> board_;
};

struct SimulatorOptions {
    std::filesystem::path flashFile;  // empty: the flash is not kept
    TimingMode timing = TimingMode::RealTime;
    // The firmware instead of the one the flash holds (BoardOptions).
    std::function<std::unique_ptr<UserProgram>()> userProgram = {};
};

// What enabling gives: the board (for tests and tools) and its controls, the
// handle that the window and the CLI keep.
struct EnabledSimulator {
    std::shared_ptr<Board> board;
    std::shared_ptr<SimControls> controls;
};

// Makes the board and installs its backend after those already installed,
// replacing a simulator enabled before; why not, when the flash file cannot
// be read.
Result<EnabledSimulator> EnableSimulator(const SimulatorOptions& options);
// Takes the simulator's backend away again.
void DisableSimulator();

// The user's own virtual board memory, shared by the window and korvel-cli:
// "virtual-board.flash" in the platform's data folder (made here when
// missing). Empty when the system names no such folder.
std::filesystem::path DefaultSimulatorFlash();

// Whether the programs should list the simulator: --simulator or
// --simulator-flash among the arguments, or KORVEL_SIMULATOR=1.
bool SimulatorRequested(int argc, const char* const* argv);
// The options the arguments and environment ask for: --simulator-flash FILE
// (or =FILE), else KORVEL_SIMULATOR_FLASH, else DefaultSimulatorFlash();
// none unless SimulatorRequested.
std::optional<SimulatorOptions> SimulatorFromCommandLine(int argc, const char* const* argv);

}  // namespace korvel::sim
