// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/backend/sim_backend.h"
#include "sim/backend/sim_board_controls.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>

#include "device/os_error.h"
#include "device/registry.h"
#include "platform/data_folder.h"
#include "platform/path.h"
#include "text/cp1251.h"

namespace korvel::sim {

using device::DeviceEntry;
using device::OsError;
using device::Port;

namespace {

FT_STATUS StatusOf(HostStatus status) {
    switch (status) {
        case HostStatus::Ok: return FT_OK;
        case HostStatus::NotOpen: return FT_INVALID_HANDLE;
        case HostStatus::AlreadyOpen:
        case HostStatus::Busy: return FT_DEVICE_NOT_OPENED;
        case HostStatus::NotFound: return FT_DEVICE_NOT_FOUND;
        case HostStatus::IoError: return FT_IO_ERROR;
        case HostStatus::InvalidParameter: return FT_INVALID_PARAMETER;
        case HostStatus::InvalidBaudRate: return FT_INVALID_BAUD_RATE;
    }
    return FT_OTHER_ERROR;
}

class SimPort final : public Port {
public:
    explicit SimPort(std::shared_ptr<Board> board) : board_(std::move(board)) {}
    ~SimPort() override { board_->Close(); }

    FT_STATUS Read(uint8_t* buffer, uint32_t count, uint32_t* received) override {
        return StatusOf(board_->Read(buffer, count, received));
    }
    FT_STATUS Write(const uint8_t* buffer, uint32_t count, uint32_t* written) override {
        return StatusOf(board_->Write(buffer, count, written));
    }
    FT_STATUS SetBaudRate(uint32_t baudRate) override { return StatusOf(board_->SetBaudRate(baudRate)); }
    FT_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) override {
        return StatusOf(board_->SetDataCharacteristics(wordLength, stopBits, parity));
    }
    FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
        return StatusOf(board_->SetFlowControl(mode, xon, xoff));
    }
    FT_STATUS SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) override {
        return StatusOf(board_->SetTimeouts(readTimeout, writeTimeout));
    }
    FT_STATUS SetDtr(bool asserted) override { return StatusOf(board_->SetDtr(asserted)); }
    FT_STATUS SetRts(bool asserted) override { return StatusOf(board_->SetRts(asserted)); }
    FT_STATUS GetQueueStatus(uint32_t* rxBytes) override { return StatusOf(board_->GetQueueStatus(rxBytes)); }
    FT_STATUS Purge(uint32_t mask) override {
        return StatusOf(board_->Purge((mask & FT_PURGE_RX) != 0, (mask & FT_PURGE_TX) != 0));
    }
    FT_STATUS GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber,
                            std::string* description) override {
        if (board_->IsUnplugged()) return FT_IO_ERROR;
        if (type) *type = FT_DEVICE_232R;
        if (id) *id = kSimulatorId;
        if (serialNumber) *serialNumber = kSimulatorSerial;
        if (description) *description = text::Utf8ToCp1251(SimulatorDescriptionUtf8());
        return FT_OK;
    }

private:
    std::shared_ptr<Board> board_;
};

std::mutex& EnabledMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SimBackend>& Enabled() {
    static std::shared_ptr<SimBackend> backend;
    return backend;
}

const char* FlagValue(int argc, const char* const* argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == flag && i + 1 < argc) return argv[i + 1];
        if (arg.size() > flag.size() && arg.substr(0, flag.size()) == flag && arg[flag.size()] == '=')
            return argv[i] + flag.size() + 1;
    }
    return nullptr;
}

}  // namespace

std::string SimulatorDescriptionUtf8() { return "Виртуальный стенд ADuC842"; }

SimBackend::SimBackend(std::shared_ptr<Board> board) : board_(std::move(board)) {}

FT_STATUS SimBackend::List(std::vector<DeviceEntry>& out) {
    out.clear();
    if (board_->IsUnplugged()) return FT_OK;
    DeviceEntry entry;
    entry.flags = board_->IsOpen() ? 1u : 0u;  // FT_FLAGS_OPENED
    entry.type = FT_DEVICE_232R;
    entry.id = kSimulatorId;
    entry.serialNumber = kSimulatorSerial;
    entry.description = text::Utf8ToCp1251(SimulatorDescriptionUtf8());
    entry.path = kSimulatorPath;
    out.push_back(std::move(entry));
    return FT_OK;
}

FT_STATUS SimBackend::Open(const std::string& key, bool byPath, std::unique_ptr<Port>& port) {
    if (key != (byPath ? kSimulatorPath : kSimulatorSerial)) return FT_DEVICE_NOT_FOUND;
    const HostStatus opened = board_->Open();
    if (opened == HostStatus::Busy) {
        // Said as for a port another program holds.
        OsError error = device::MakeOsError(kSimulatorPath, EBUSY, "память виртуального стенда уже используется");
        error.Holder = board_->FlashHolder();
        device::RecordOpenError(std::move(error));
    }
    const FT_STATUS status = StatusOf(opened);
    if (status != FT_OK) return status;
    // As the serial backend does for a real FTDI port on Linux: low-latency
    // mode, so a one-byte loader reply is not held back by the 16 ms timer.
    board_->SetLatencyTimer(std::chrono::milliseconds(1));
    port = std::make_unique<SimPort>(board_);
    return status;
}

Result<EnabledSimulator> EnableSimulator(const SimulatorOptions& options) {
    BoardOptions boardOptions;
    boardOptions.timing = options.timing;
    boardOptions.flashFile = options.flashFile;
    boardOptions.userProgram = options.userProgram;
    auto created = Board::Create(boardOptions);
    if (!created) return Result<EnabledSimulator>::Fail(created.error());
    std::shared_ptr<Board> board = created.value();
    auto backend = std::make_shared<SimBackend>(board);
    std::lock_guard lock(EnabledMutex());
    if (Enabled()) device::RemoveBackend(Enabled());
    Enabled() = backend;
    device::InstallBackend(backend);
    // A stand-in program runs and talks even while the flash is erased.
    return Result<EnabledSimulator>::Ok({board, MakeSimControls(board, static_cast<bool>(options.userProgram))});
}

void DisableSimulator() {
    std::lock_guard lock(EnabledMutex());
    if (Enabled()) device::RemoveBackend(Enabled());
    Enabled().reset();
}

std::filesystem::path DefaultSimulatorFlash() {
    const std::string folder = platform::UserDataFolder();
    if (folder.empty()) return {};
    const std::filesystem::path path = platform::PathFromUtf8(folder);
    std::error_code failed;  // a folder that cannot be made is reported when the file is used
    std::filesystem::create_directories(path, failed);
    return path / "virtual-board.flash";
}

bool SimulatorRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--simulator" || arg == "--simulator-flash" || arg.starts_with("--simulator-flash=")) return true;
    }
    const char* env = std::getenv("KORVEL_SIMULATOR");
    return env && std::string_view(env) == "1";
}

std::optional<SimulatorOptions> SimulatorFromCommandLine(int argc, const char* const* argv) {
    if (!SimulatorRequested(argc, argv)) return std::nullopt;
    SimulatorOptions options;
    if (const char* file = FlagValue(argc, argv, "--simulator-flash"))
        options.flashFile = platform::PathFromUtf8(file);
    else if (const char* env = std::getenv("KORVEL_SIMULATOR_FLASH"); env && *env)
        options.flashFile = platform::PathFromUtf8(env);
    else
        options.flashFile = DefaultSimulatorFlash();
    return options;
}

}  // namespace korvel::sim
