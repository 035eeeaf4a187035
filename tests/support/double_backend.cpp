// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/double_backend.h"

#include <algorithm>

namespace korvel::device::testing {

const char* OpName(Op op) {
    switch (op) {
        case Op::Open: return "Open";
        case Op::Close: return "Close";
        case Op::GetDeviceInfo: return "GetDeviceInfo";
        case Op::Read: return "Read";
        case Op::Write: return "Write";
        case Op::SetBaudRate: return "SetBaudRate";
        case Op::SetDataCharacteristics: return "SetDataCharacteristics";
        case Op::SetFlowControl: return "SetFlowControl";
        case Op::SetTimeouts: return "SetTimeouts";
        case Op::SetDtr: return "SetDtr";
        case Op::SetRts: return "SetRts";
        case Op::GetQueueStatus: return "GetQueueStatus";
        case Op::Purge: return "Purge";
    }
    return "?";
}

DoubleDevice::DoubleDevice(DeviceEntry entry) : entry_(std::move(entry)) {}

void DoubleDevice::Feed(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

void DoubleDevice::Feed(std::string_view bytes) { Feed(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

void DoubleDevice::ScriptRead(FT_STATUS status, uint32_t atMost) {
    std::lock_guard lock(mutex_);
    reads_.push_back({status, atMost});
}

void DoubleDevice::ClearInput() {
    std::lock_guard lock(mutex_);
    incoming_.clear();
    reads_.clear();
}

void DoubleDevice::FailCall(Op op, FT_STATUS status) {
    std::lock_guard lock(mutex_);
    failures_[op] = status;
}

void DoubleDevice::FailDetail(FT_STATUS status) {
    std::lock_guard lock(mutex_);
    detailStatus_ = status;
}

void DoubleDevice::SetSetupRemark(std::string remark) {
    std::lock_guard lock(mutex_);
    setupRemark_ = std::move(remark);
}

void DoubleDevice::OnCall(std::function<void(DoubleDevice&, const Call&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = hook ? std::make_shared<std::function<void(DoubleDevice&, const Call&)>>(std::move(hook)) : nullptr;
}

std::vector<Call> DoubleDevice::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Op> DoubleDevice::Ops() const {
    std::lock_guard lock(mutex_);
    std::vector<Op> ops;
    for (const Call& call : calls_) ops.push_back(call.op);
    return ops;
}

std::size_t DoubleDevice::Count(Op op) const {
    std::lock_guard lock(mutex_);
    return std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; });
}

std::vector<uint8_t> DoubleDevice::Written() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> bytes;
    for (const Call& call : calls_) {
        if (call.op == Op::Write && call.result == FT_OK) bytes.insert(bytes.end(), call.data.begin(), call.data.end());
    }
    return bytes;
}

void DoubleDevice::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

bool DoubleDevice::IsOpen() const {
    std::lock_guard lock(mutex_);
    return openPorts_ > 0;
}

std::size_t DoubleDevice::Pending() const {
    std::lock_guard lock(mutex_);
    return incoming_.size();
}

FT_STATUS DoubleDevice::Failure(Op op) const {
    const auto it = failures_.find(op);
    return it == failures_.end() ? FT_OK : it->second;
}

void DoubleDevice::Record(Call call) {
    std::shared_ptr<std::function<void(DoubleDevice&, const Call&)>> hook;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        hook = hook_;
    }
    if (hook) (*hook)(*this, call);
}

DeviceEntry DoubleDevice::ListedEntry() const {
    std::lock_guard lock(mutex_);
    DeviceEntry entry = entry_;
    entry.detailStatus = detailStatus_;
    return entry;
}

// One opened double; every call goes to its device's script and record.
class DoublePort final : public Port {
public:
    explicit DoublePort(std::shared_ptr<DoubleDevice> device) : device_(std::move(device)) {}

    ~DoublePort() override {
        {
            std::lock_guard lock(device_->mutex_);
            --device_->openPorts_;
        }
        device_->Record({Op::Close, {}, {}, FT_OK});
    }

    FT_STATUS Read(uint8_t* buffer, uint32_t count, uint32_t* received) override {
        Call call{Op::Read, {count}, {}, FT_OK};
        {
            std::lock_guard lock(device_->mutex_);
            uint32_t limit = count;
            if (const FT_STATUS failure = device_->Failure(Op::Read)) {
                call.result = failure;
                limit = 0;
            } else if (!device_->reads_.empty()) {
                const auto step = device_->reads_.front();
                device_->reads_.pop_front();
                call.result = step.status;
                limit = std::min(limit, step.atMost);
            }
            auto& incoming = device_->incoming_;
            const auto n = std::min<std::size_t>(limit, incoming.size());
            call.data.assign(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(n));
            incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(n));
            std::copy(call.data.begin(), call.data.end(), buffer);
            *received = static_cast<uint32_t>(n);
        }
        device_->Record(call);
        return call.result;
    }

    FT_STATUS Write(const uint8_t* buffer, uint32_t count, uint32_t* written) override {
        Call call{Op::Write, {count}, {buffer, buffer + count}, Failed(Op::Write)};
        *written = call.result == FT_OK ? count : 0;
        device_->Record(call);
        return call.result;
    }

    FT_STATUS SetBaudRate(uint32_t baudRate) override { return Simple(Op::SetBaudRate, {baudRate}); }

    FT_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) override {
        return Simple(Op::SetDataCharacteristics, {wordLength, stopBits, parity});
    }

    FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
        return Simple(Op::SetFlowControl, {mode, xon, xoff});
    }

    FT_STATUS SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) override {
        return Simple(Op::SetTimeouts, {readTimeout, writeTimeout});
    }

    FT_STATUS SetDtr(bool asserted) override { return Simple(Op::SetDtr, {asserted ? 1u : 0u}); }
    FT_STATUS SetRts(bool asserted) override { return Simple(Op::SetRts, {asserted ? 1u : 0u}); }

    FT_STATUS GetQueueStatus(uint32_t* rxBytes) override {
        Call call{Op::GetQueueStatus, {}, {}, FT_OK};
        {
            std::lock_guard lock(device_->mutex_);
            call.result = device_->Failure(Op::GetQueueStatus);
            if (call.result == FT_OK) *rxBytes = static_cast<uint32_t>(device_->incoming_.size());
        }
        device_->Record(call);
        return call.result;
    }

    FT_STATUS Purge(uint32_t mask) override {
        Call call{Op::Purge, {mask}, {}, FT_OK};
        {
            std::lock_guard lock(device_->mutex_);
            call.result = device_->Failure(Op::Purge);
            if (call.result == FT_OK && (mask & FT_PURGE_RX)) device_->incoming_.clear();
        }
        device_->Record(call);
        return call.result;
    }

    FT_STATUS GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber,
                            std::string* description) override {
        Call call{Op::GetDeviceInfo, {}, {}, Failed(Op::GetDeviceInfo)};
        if (call.result == FT_OK) {
            const DeviceEntry& entry = device_->Entry();
            *type = entry.type;
            *id = entry.id;
            *serialNumber = entry.serialNumber;
            *description = entry.description;
        }
        device_->Record(call);
        return call.result;
    }

    std::string SetupRemark() const override {
        std::lock_guard lock(device_->mutex_);
        return device_->setupRemark_;
    }

private:
    FT_STATUS Failed(Op op) const {
        std::lock_guard lock(device_->mutex_);
        return device_->Failure(op);
    }

    FT_STATUS Simple(Op op, std::vector<uint32_t> args) {
        Call call{op, std::move(args), {}, Failed(op)};
        device_->Record(call);
        return call.result;
    }

    std::shared_ptr<DoubleDevice> device_;
};

std::shared_ptr<DoubleDevice> DoubleBackend::AddDevice(const std::string& serialNumber, const std::string& description,
                                                       uint32_t id, uint32_t type) {
    DeviceEntry entry;
    entry.type = type;
    entry.id = id;
    entry.serialNumber = serialNumber;
    entry.description = description;
    entry.path = "double:" + serialNumber;
    return AddDevice(entry);
}

std::shared_ptr<DoubleDevice> DoubleBackend::AddDevice(const DeviceEntry& entry) {
    auto device = std::make_shared<DoubleDevice>(entry);
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
    return device;
}

void DoubleBackend::FailList(FT_STATUS status) {
    std::lock_guard lock(mutex_);
    listStatus_ = status;
}

void DoubleBackend::SetNotice(std::string notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
}

std::string DoubleBackend::Notice() const {
    std::lock_guard lock(mutex_);
    return notice_;
}

FT_STATUS DoubleBackend::List(std::vector<DeviceEntry>& out) {
    std::lock_guard lock(mutex_);
    out.clear();
    if (listStatus_ != FT_OK) return listStatus_;
    for (const auto& device : devices_) out.push_back(device->ListedEntry());
    return FT_OK;
}

FT_STATUS DoubleBackend::Open(const std::string& key, bool byPath, std::unique_ptr<Port>& port) {
    std::shared_ptr<DoubleDevice> device;
    {
        std::lock_guard lock(mutex_);
        for (const auto& candidate : devices_) {
            const DeviceEntry& entry = candidate->Entry();
            if ((byPath ? entry.path : entry.serialNumber) == key) {
                device = candidate;
                break;
            }
        }
    }
    if (!device) return FT_DEVICE_NOT_FOUND;
    FT_STATUS status;
    {
        std::lock_guard lock(device->mutex_);
        status = device->Failure(Op::Open);
        if (status == FT_OK && device->openPorts_ > 0) status = FT_DEVICE_NOT_OPENED;
        if (status == FT_OK) ++device->openPorts_;
    }
    device->Record({Op::Open, {}, {}, status});
    if (status == FT_OK) port = std::make_unique<DoublePort>(device);
    return status;
}

}  // namespace korvel::device::testing
