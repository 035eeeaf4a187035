// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted stand-in for a device, for tests of every layer above the D2XX
// calls. Each DoubleDevice is one listed device: tests feed it received
// bytes, script the results of its calls and read back the calls it got.
// A read never waits: it returns at once with what has been fed.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "device/backend.h"

namespace korvel::device::testing {

enum class Op {
    Open,
    Close,
    GetDeviceInfo,
    Read,
    Write,
    SetBaudRate,
    SetDataCharacteristics,
    SetFlowControl,
    SetTimeouts,
    SetDtr,
    SetRts,
    GetQueueStatus,
    Purge,
};

const char* OpName(Op op);

struct Call {
    Op op;
    // The numeric arguments in order: Read {count}, Write {count},
    // SetBaudRate {speed}, SetDataCharacteristics {bits, stop, parity},
    // SetFlowControl {mode, xon, xoff}, SetTimeouts {read, write},
    // SetDtr/SetRts {1 asserted, 0 released}, Purge {mask}.
    std::vector<uint32_t> args;
    std::vector<uint8_t> data;  // Write: the bytes written; Read: the bytes delivered
    FT_STATUS result = FT_OK;
};

class DoubleDevice {
public:
    explicit DoubleDevice(DeviceEntry entry);

    const DeviceEntry& Entry() const { return entry_; }

    // Bytes that have arrived on the line, delivered by later reads.
    void Feed(const std::vector<uint8_t>& bytes);
    void Feed(std::string_view bytes);
    // The next read delivers at most `atMost` of the fed bytes and returns
    // `status`; scripted reads are used up in order, then reads deliver all
    // they can with FT_OK. {FT_IO_ERROR, 0} is a read that fails with nothing.
    void ScriptRead(FT_STATUS status, uint32_t atMost);
    // Forgets the fed bytes not yet read and the scripted reads not yet used.
    void ClearInput();
    // Every later call of `op` fails with `status` (FT_OK undoes it). For
    // Read it delivers nothing; for GetQueueStatus the count is not written;
    // for Open the device cannot be opened.
    void FailCall(Op op, FT_STATUS status);
    // FT_GetDeviceInfoDetail's status for this device's listing entry.
    void FailDetail(FT_STATUS status);
    // What its ports say of their setting up (Port::SetupRemark).
    void SetSetupRemark(std::string remark);
    // Runs after each recorded call, outside the device's lock, so that it may
    // Feed() a reply (a loader acknowledging a written packet).
    void OnCall(std::function<void(DoubleDevice&, const Call&)> hook);

    std::vector<Call> Calls() const;
    std::vector<Op> Ops() const;  // the calls' kinds in order
    std::size_t Count(Op op) const;
    std::vector<uint8_t> Written() const;  // the bytes of the writes that succeeded, in order
    void ClearCalls();
    bool IsOpen() const;
    std::size_t Pending() const;  // fed bytes not yet read

private:
    friend class DoubleBackend;
    friend class DoublePort;
    struct ReadStep {
        FT_STATUS status;
        uint32_t atMost;
    };

    FT_STATUS Failure(Op op) const;  // caller holds mutex_
    void Record(Call call);          // takes the lock itself, then runs the hook
    DeviceEntry ListedEntry() const;

    DeviceEntry entry_;
    mutable std::mutex mutex_;
    std::deque<uint8_t> incoming_;
    std::deque<ReadStep> reads_;
    std::map<Op, FT_STATUS> failures_;
    std::vector<Call> calls_;
    FT_STATUS detailStatus_ = FT_OK;
    std::string setupRemark_;
    int openPorts_ = 0;
    std::shared_ptr<std::function<void(DoubleDevice&, const Call&)>> hook_;
};

class DoubleBackend final : public Backend {
public:
    // A device with this serial number and description, listed as an FT232R
    // unless `id` and `type` say otherwise; its path is "double:<serial>".
    std::shared_ptr<DoubleDevice> AddDevice(const std::string& serialNumber, const std::string& description,
                                            uint32_t id = 0x04036001, uint32_t type = FT_DEVICE_232R);
    std::shared_ptr<DoubleDevice> AddDevice(const DeviceEntry& entry);
    // A device open through one handle cannot be opened again
    // (FT_DEVICE_NOT_OPENED), as with a real bridge.
    // FT_CreateDeviceInfoList's status while this backend is installed.
    void FailList(FT_STATUS status);
    // What the backend says of itself (Backend::Notice), as a missing library would.
    void SetNotice(std::string notice);

    FT_STATUS List(std::vector<DeviceEntry>& out) override;
    FT_STATUS Open(const std::string& key, bool byPath, std::unique_ptr<Port>& port) override;
    std::string Notice() const override;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<DoubleDevice>> devices_;
    FT_STATUS listStatus_ = FT_OK;
    std::string notice_;
};

}  // namespace korvel::device::testing
