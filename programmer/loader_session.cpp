// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmer/loader_session.h"

#include <chrono>
#include <cstring>

#include "programmer/memory_pages.h"
#include "text/cp1251.h"
#include "text/format.h"
#include "text/log_line.h"

namespace korvel::programmer {
namespace {

using text::Format;

// One packet of the writing phase and the file line its reply is reported against.
struct WriteItem {
    std::vector<uint8_t> packet;
    int line = 0;
    int dataBytes = 0;
};

// Unanswered: the first packet got no acknowledgement. Refused: the loader
// did not take the speed change.
enum class Written { Done, Failed, Stopped, Unanswered, Refused };
enum class Erased { Done, Failed, Stopped };

// The loader's sign-on and the erase, in operation mode; unless Done the
// reason is logged and operation mode has been left.
Erased SignOnAndEraseLocked(FT_Device& device, OperationHost& host, EraseScope scope) {
    uint8_t packet[256] = {};
    uint8_t reply[256] = {};
    uint32_t received = 0;

    EnterDownloadMode(device, host);
    host.ForgetStopRequest();
    host.LogMessage("Ожидаем ответ загрузчика...");

    FTDEV_STATUS status = device.ReadExact(reply, kSignOnLength, &received);
    if (host.StopBeforeErase()) {
        host.LogMessage("Остановлено пользователем до стирания: память микроконтроллера не изменена.");
        host.EndOperation();
        return Erased::Stopped;
    }
    if (status != FTDEV_OK) {
        LogFailure(device, host, "Загрузчик не отвечает", status);
        host.EndOperation();
        return Erased::Failed;
    }
    const std::string signOn(reinterpret_cast<const char*>(reply),
                             strnlen(reinterpret_cast<const char*>(reply), kSignOnShown));
    host.LogMessage("Ответ загрузчика: " + text::QuotedText(text::Cp1251ToUtf8(signOn)));

    host.LogMessage("Начинаем стирание...");
    const uint8_t length = scope == EraseScope::All ? BuildEraseAllPacket(packet) : BuildErasePacket(packet);
    uint32_t written = 0;
    status = device.Write(packet, length, &written);
    if (status != FTDEV_OK) {
        LogFailure(device, host, "Ошибка отправки команды стирания", status);
        host.EndOperation();
        return Erased::Failed;
    }
    host.Sleep(kEraseReplyWaitMs);
    status = device.ReadExact(reply, 1, &received);
    if (status != FTDEV_OK) {
        LogFailure(device, host, "Загрузчик не отвечает на команду стирания", status);
        host.EndOperation();
        return Erased::Failed;
    }
    if (reply[0] != LOADER_ACK) {
        host.LogMessage(Format("Неверный код ответа загрузчика: 0x%02X.", reply[0]));
        host.EndOperation();
        return Erased::Failed;
    }
    return Erased::Done;
}

// Operation mode, one message pass, then the sign-on and the erase.
Erased BeginAndErase(FT_Device& device, OperationHost& host, EraseScope scope) {
    host.BeginOperation();
    host.ProcessMessages();
    return SignOnAndEraseLocked(device, host, scope);
}

FlashOutcome NotErased(Erased erased) {
    return erased == Erased::Stopped ? FlashOutcome::Stopped : FlashOutcome::Failed;
}

// Sends each packet and waits for its acknowledgement, with progress and the
// stop request. With `firstMayGoUnanswered`, a first packet answered with
// silence or anything but ACK (a loader that cannot follow the line's speed
// hears garble) is returned as Unanswered, with nothing logged and operation
// mode kept.
Written WriteItems(FT_Device& device, OperationHost& host, const std::vector<WriteItem>& items,
                   bool firstMayGoUnanswered) {
    const int total = int(items.size());
    int k = 1;
    host.LogMessage("Начинаем прошивку...");
    std::vector<int> itemBytes;
    for (const WriteItem& item : items) itemBytes.push_back(item.dataBytes);
    host.SetProgressItemBytes(std::move(itemBytes));
    host.SetProgressMaximum(total);
    host.ForgetStopRequest();

    const auto stopShort = [&](const std::string& message = {}) {
        if (!message.empty()) host.LogMessage(message);
        host.EndOperation();
        host.SetProgressText("Прошивка прервана");
    };

    uint8_t reply[256] = {};
    for (const WriteItem& item : items) {
        host.SetProgressText(Format("Прошивка... %d из %d (%u%%)", k, total, unsigned(k) * 100u / unsigned(total)));
        uint32_t count = 0;
        FTDEV_STATUS status = device.Write(item.packet.data(), uint32_t(item.packet.size()), &count);
        if (status != FTDEV_OK) {
            LogFailure(device, host, "Ошибка отправки команды записи", status);
            stopShort();
            return Written::Failed;
        }
        status = device.ReadExact(reply, 1, &count);
        if (firstMayGoUnanswered && k == 1 &&
            (status == FTDEV_ERROR_TIMEOUT || (status == FTDEV_OK && reply[0] != LOADER_ACK)))
            return Written::Unanswered;
        if (status != FTDEV_OK) {
            LogFailure(device, host, "Загрузчик не отвечает на команду записи", status);
            stopShort();
            return Written::Failed;
        }
        if (reply[0] != LOADER_ACK) {
            stopShort(Format("Неверный код ответа загрузчика (0x%02X) на строке %d", reply[0], item.line));
            return Written::Failed;
        }
        ++k;
        host.SetProgressPosition(k);
        if (host.StopRequested()) {
            host.ForgetStopRequest();
            stopShort("Прошивка прервана пользователем!");
            return Written::Stopped;
        }
        host.ProcessMessages();
    }
    return Written::Done;
}

std::vector<WriteItem> RecordItems(const std::vector<HexRecord>& records) {
    std::vector<WriteItem> items;
    items.reserve(records.size());
    uint8_t packet[kMaxPacketSize] = {};
    for (const HexRecord& item : records) {
        const uint8_t length = BuildWritePacket(packet, item.record);
        items.push_back({{packet, packet + length}, item.line, item.record.count});
    }
    return items;
}

std::vector<WriteItem> PageItems(const std::vector<HexRecord>& records) {
    std::vector<WriteItem> items;
    uint8_t packet[kPagePacketSize] = {};
    for (const MemoryPage& page : Paginate(records, kLoaderPageSize, kProgramMemorySize)) {
        const int length = BuildPagePacket(packet, uint8_t(page.number), page.data.data());
        items.push_back({{packet, packet + length}, page.line, kLoaderPageSize});
    }
    return items;
}

std::vector<WriteItem> DataPageItems(const std::vector<HexRecord>& records) {
    std::vector<WriteItem> items;
    uint8_t packet[16] = {};
    for (const MemoryPage& page : Paginate(records, kDataPageSize, kDataMemorySize)) {
        const uint8_t length = BuildDataWritePacket(packet, page.number, page.data.data());
        items.push_back({{packet, packet + length}, page.line, kDataPageSize});
    }
    return items;
}

// The speed change and the pages. Refused when the loader refused the change
// or did not answer it, Unanswered when it did not acknowledge the first page:
// the line is back at 9600 bit/s, still in operation mode, and the chip is to
// be signed on again.
Written WriteFast(FT_Device& device, OperationHost& host, const std::vector<HexRecord>& records,
                  const LoaderSpeed& speed) {
    uint8_t packet[8] = {};
    const uint8_t length = BuildSpeedPacket(packet, speed);
    uint32_t count = 0;
    FTDEV_STATUS status = device.Write(packet, length, &count);
    if (status != FTDEV_OK) {
        LogFailure(device, host, "Ошибка отправки команды записи", status);
        host.EndOperation();
        return Written::Failed;
    }
    // The loader answers at the old rate and listens at the new one from then on.
    uint8_t reply = 0;
    status = device.ReadExact(&reply, 1, &count);
    if (status != FTDEV_OK || reply != LOADER_ACK) return Written::Refused;
    // A port that cannot take the speed (a network server that set another)
    // would garble every page.
    if (const FTDEV_STATUS set = device.SetBaudRate(speed.baudRate); set != FTDEV_OK) {
        LogFailure(device, host, "Ошибка установки скорости", set);
        host.EndOperation();
        return Written::Failed;
    }
    const Written written = WriteItems(device, host, PageItems(records), true);
    if (written == Written::Unanswered) device.SetBaudRate(LOADER_BAUD_RATE);
    return written;
}

// The rate to try after `baudRate` went unanswered; 0 for the loader's own.
uint32_t SlowerFastRate(uint32_t baudRate) { return baudRate == kFastBaudRateHigh ? kFastBaudRate : 0; }

using Clock = std::chrono::steady_clock;

// After the success line: how long the run took and how it wrote.
std::string TimeTakenLine(Clock::duration taken, uint32_t fastBaudRate) {
    const std::string seconds = text::Decimal(std::chrono::duration<double>(taken).count(), 1);
    return fastBaudRate ? Format("Прошивка заняла %s с (быстрый режим, %u бит/с).", seconds.c_str(), fastBaudRate)
                        : Format("Прошивка заняла %s с (обычный режим, %u бит/с).", seconds.c_str(), LOADER_BAUD_RATE);
}

// `fastBaudRate`: the loader's rate of a fast run, 0 for its own.
FlashOutcome Finish(FT_Device& device, OperationHost& host, Written written, Clock::time_point started,
                    uint32_t fastBaudRate) {
    switch (written) {
        case Written::Stopped: return FlashOutcome::Stopped;
        case Written::Failed:
        case Written::Unanswered:
        case Written::Refused: return FlashOutcome::Failed;
        case Written::Done: break;
    }
    host.SetProgressText("");
    host.EndOperation();
    ResetTarget(device, host);
    host.LogMessage("Микроконтроллер успешно прошит.");
    host.LogMessage(TimeTakenLine(Clock::now() - started, fastBaudRate));
    return FlashOutcome::Succeeded;
}

}  // namespace

void LogFailure(FT_Device& device, OperationHost& host, const char* what, FTDEV_STATUS status) {
    // A board or connection that went away leaves the loader silent: that is
    // said as the terminal says it, not as a loader that does not answer.
    FTDEV_STATUS line = status;
    if (status == FTDEV_ERROR_TIMEOUT) device.GetQueueStatus(&line);
    if (status == FTDEV_ERROR_TIMEOUT && FT_IsDeviceGone(line)) {
        host.LogMessage(DeviceGoneLine(device));
        if (const std::string cause = FT_CauseLine(device.LastOsError()); !cause.empty()) host.LogMessage(cause);
        return;
    }
    host.LogMessage(FT_StatusLine(what, status));
    // Silence has no system cause; a failed transfer may.
    if (status == FTDEV_ERROR_TIMEOUT) return;
    if (const std::string cause = FT_CauseLine(device.LastOsError()); !cause.empty()) host.LogMessage(cause);
}

FTDEV_STATUS ResetTarget(FT_Device& device, OperationHost& host) {
    const FTDEV_STATUS raised = device.SetDtr(1);
    host.Sleep(kLineStepMs);
    const FTDEV_STATUS released = device.SetDtr(0);
    return raised != FTDEV_OK ? raised : released;
}

void EnterDownloadMode(FT_Device& device, OperationHost& host) {
    device.SetRts(1);
    host.Sleep(kLineStepMs);
    device.SetDtr(1);
    host.Sleep(kLineStepMs);
    // The chip is held in reset now and sends nothing: what waits in the queue
    // came from the firmware before the reset and would be read as the sign-on.
    device.PurgeReceive();
    device.SetDtr(0);
    host.Sleep(kLineStepMs);
    device.SetRts(0);
}

std::string DeviceGoneLine(const FT_Device& device) {
    const std::string name = text::QuotedText(text::Cp1251ToUtf8(device.GetInfo().Description));
    return Format("Устройство отключено: %s", name.empty() ? device.GetInfo().SerialNumber.c_str() : name.c_str());
}

bool SignOnAndErase(FT_Device& device, OperationHost& host, EraseScope scope) {
    return BeginAndErase(device, host, scope) == Erased::Done;
}

bool ChipErase(FT_Device& device, OperationHost& host, EraseScope scope) {
    if (!SignOnAndErase(device, host, scope)) return false;
    ResetTarget(device, host);
    host.EndOperation();
    host.LogMessage("FLASH память успешно очищена.");
    return true;
}

FlashOutcome Flash(FT_Device& device, OperationHost& host, const std::vector<HexRecord>& records,
                   const FlashOptions& options) {
    const auto started = Clock::now();
    if (const Erased erased = BeginAndErase(device, host, EraseScope::Program); erased != Erased::Done)
        return NotErased(erased);
    host.LogMessage("FLASH память успешно очищена.");
    // Each try that falls through starts over with a fresh erase, so no page
    // the loader acknowledged is written twice.
    for (uint32_t rate = options.fastBaudRate; const LoaderSpeed* speed = FindLoaderSpeed(rate);) {
        const Written written = WriteFast(device, host, records, *speed);
        if (written != Written::Unanswered && written != Written::Refused)
            return Finish(device, host, written, started, speed->baudRate);
        rate = written == Written::Unanswered ? SlowerFastRate(rate) : 0;
        if (rate != 0)
            host.LogMessage(Format("Скорость %u бит/с не поддерживается загрузчиком, пробуем %u бит/с",
                                   unsigned(speed->baudRate), unsigned(rate)));
        else
            host.LogMessage("Быстрый режим не поддерживается загрузчиком, продолжаем на 9600 бит/с");
        if (const Erased erased = SignOnAndEraseLocked(device, host, EraseScope::Program); erased != Erased::Done)
            return NotErased(erased);
        host.LogMessage("FLASH память успешно очищена.");
    }
    return Finish(device, host, WriteItems(device, host, RecordItems(records), false), started, 0);
}

FlashOutcome FlashData(FT_Device& device, OperationHost& host, const std::vector<HexRecord>& records) {
    const auto started = Clock::now();
    if (const Erased erased = BeginAndErase(device, host, EraseScope::All); erased != Erased::Done)
        return NotErased(erased);
    host.LogMessage("FLASH память успешно очищена.");
    return Finish(device, host, WriteItems(device, host, DataPageItems(records), false), started, 0);
}

}  // namespace korvel::programmer
