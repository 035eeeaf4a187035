#include "device/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/file.h"

namespace korvel::device {
namespace {

using Clock = std::chrono::steady_clock;

class TraceFile {
public:
    bool Open(const std::string& path) {
        std::lock_guard lock(mutex_);
        file_.reset(path.empty() ? nullptr : platform::OpenStream(path, "ab"));
        start_ = Clock::now();
        return path.empty() || file_;
    }

    bool On() {
        std::lock_guard lock(mutex_);
        return file_ != nullptr;
    }

    // One line: the time stamp, the port, what happened.
    void Line(const std::string& port, const std::string& text) {
        std::lock_guard lock(mutex_);
        if (!file_) return;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        std::fprintf(file_.get(), "%12.3f ms  %s  %s\n", ms, port.c_str(), text.c_str());
        std::fflush(file_.get());  // a crash must not take the last lines with it
    }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::mutex mutex_;
    std::unique_ptr<std::FILE, Closer> file_;
    Clock::time_point start_ = Clock::now();
};

TraceFile& Sink() {
    static TraceFile sink;
    return sink;
}

std::once_flag environmentRead;

void ReadEnvironment() {
    std::call_once(environmentRead, [] {
        if (const char* path = std::getenv("KORVEL_TRACE"); path && *path) Sink().Open(path);
    });
}

std::string StatusText(FT_STATUS status) {
    return status == FT_OK ? std::string() : "  -> status " + std::to_string(status);
}

// "TX 3 bytes  21 5A 00  |!Z.|"
std::string Bytes(const char* direction, const uint8_t* data, uint32_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
        hex += ' ';
        text += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : '.';
    }
    return std::string(direction) + " " + std::to_string(count) + (count == 1 ? " byte  " : " bytes  ") + hex + " |" +
           text + "|";
}

class TracingPort final : public Port {
public:
    TracingPort(std::unique_ptr<Port> port, std::string key) : port_(std::move(port)), key_(std::move(key)) {
        Sink().Line(key_, "open");
    }
    ~TracingPort() override { Sink().Line(key_, "close"); }

    FT_STATUS Read(uint8_t* buffer, uint32_t count, uint32_t* received) override {
        const FT_STATUS status = port_->Read(buffer, count, received);
        if (*received > 0 || status != FT_OK) Sink().Line(key_, Bytes("RX", buffer, *received) + StatusText(status));
        return status;
    }
    FT_STATUS Write(const uint8_t* buffer, uint32_t count, uint32_t* written) override {
        const FT_STATUS status = port_->Write(buffer, count, written);
        std::string line = Bytes("TX", buffer, *written);
        if (*written < count) line += "  (" + std::to_string(count) + " asked)";
        Sink().Line(key_, line + StatusText(status));
        return status;
    }
    FT_STATUS SetBaudRate(uint32_t baudRate) override {
        return Logged("speed " + std::to_string(baudRate), port_->SetBaudRate(baudRate));
    }
    FT_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) override {
        return Logged("bits " + std::to_string(wordLength) + " stop " + std::to_string(stopBits) + " parity " +
                          std::to_string(parity),
                      port_->SetDataCharacteristics(wordLength, stopBits, parity));
    }
    FT_STATUS SetFlowControl(uint16_t mode, uint8_t xon, uint8_t xoff) override {
        return Logged("flow " + std::to_string(mode), port_->SetFlowControl(mode, xon, xoff));
    }
    FT_STATUS SetTimeouts(uint32_t readTimeout, uint32_t writeTimeout) override {
        return port_->SetTimeouts(readTimeout, writeTimeout);
    }
    FT_STATUS SetDtr(bool asserted) override { return Logged(asserted ? "DTR 1" : "DTR 0", port_->SetDtr(asserted)); }
    FT_STATUS SetRts(bool asserted) override { return Logged(asserted ? "RTS 1" : "RTS 0", port_->SetRts(asserted)); }
    FT_STATUS GetQueueStatus(uint32_t* rxBytes) override {
        // Polled every 20 ms: only its failures are worth a line.
        const FT_STATUS status = port_->GetQueueStatus(rxBytes);
        if (status != FT_OK) Sink().Line(key_, "queue" + StatusText(status));
        return status;
    }
    FT_STATUS Purge(uint32_t mask) override {
        std::string what = "purge";
        if (mask & FT_PURGE_RX) what += " RX";
        if (mask & FT_PURGE_TX) what += " TX";
        return Logged(what, port_->Purge(mask));
    }
    FT_STATUS GetDeviceInfo(uint32_t* type, uint32_t* id, std::string* serialNumber,
                            std::string* description) override {
        return port_->GetDeviceInfo(type, id, serialNumber, description);
    }
    OsError LastError() const override { return port_->LastError(); }

private:
    FT_STATUS Logged(const std::string& what, FT_STATUS status) {
        Sink().Line(key_, what + StatusText(status));
        return status;
    }

    std::unique_ptr<Port> port_;
    std::string key_;
};

}  // namespace

bool TraceTo(const std::string& path) {
    std::call_once(environmentRead, [] {});  // the program's choice wins over the environment
    return Sink().Open(path);
}

std::unique_ptr<Port> Traced(std::unique_ptr<Port> port, const std::string& key) {
    ReadEnvironment();
    if (!port || !Sink().On()) return port;
    return std::make_unique<TracingPort>(std::move(port), key);
}

}  // namespace korvel::device
