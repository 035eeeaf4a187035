#include "loader_session.h"

#include <cstring>

#include "cp1251.h"
#include "format.h"

namespace korvel::programmer {
namespace {

using text::Format;

}  // namespace

void LogFailure(FT_Device& device, OperationHost& host, const char* what, FTDEV_STATUS status) {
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

bool SignOnAndErase(FT_Device& device, OperationHost& host) {
    uint8_t packet[256] = {};
    uint8_t reply[256] = {};
    uint32_t received = 0;

    host.BeginOperation();
    host.ProcessMessages();
    EnterDownloadMode(device, host);
    host.AbortRequested() = false;
    host.LogMessage("Ожидаем ответ загрузчика...");

    FTDEV_STATUS status = device.ReadExact(reply, kSignOnLength, &received);
    if (status != FTDEV_OK) {
        LogFailure(device, host, "Загрузчик не отвечает", status);
        host.EndOperation();
        return false;
    }
    const std::string signOn(reinterpret_cast<const char*>(reply),
                             strnlen(reinterpret_cast<const char*>(reply), kSignOnShown));
    host.LogMessage("Ответ загрузчика: " + text::Cp1251ToUtf8(signOn));

    host.LogMessage("Начинаем стирание...");
    const uint8_t length = BuildErasePacket(packet);
    uint32_t written = 0;
    status = device.Write(packet, length, &written);
    if (status != FTDEV_OK) {
        LogFailure(device, host, "Ошибка отправки команды стирания", status);
        host.EndOperation();
        return false;
    }
    host.Sleep(kEraseReplyWaitMs);
    status = device.ReadExact(reply, 1, &received);
    if (status != FTDEV_OK) {
        LogFailure(device, host, "Загрузчик не отвечает на команду стирания", status);
        host.EndOperation();
        return false;
    }
    if (reply[0] != LOADER_ACK) {
        host.LogMessage(Format("Неверный код ответа загрузчика: 0x%02X.", reply[0]));
        host.EndOperation();
        return false;
    }
    return true;
}

bool ChipErase(FT_Device& device, OperationHost& host) {
    if (!SignOnAndErase(device, host)) return false;
    ResetTarget(device, host);
    host.EndOperation();
    host.LogMessage("FLASH память успешно очищена.");
    return true;
}

FlashOutcome Flash(FT_Device& device, OperationHost& host, const std::vector<HexRecord>& records) {
    if (!SignOnAndErase(device, host)) return FlashOutcome::Failed;
    host.LogMessage("FLASH память успешно очищена.");

    const int total = int(records.size());
    int k = 1;
    host.LogMessage("Начинаем прошивку...");
    host.SetProgressMaximum(total);
    host.AbortRequested() = false;

    const auto stopShort = [&](const std::string& message = {}) {
        if (!message.empty()) host.LogMessage(message);
        host.EndOperation();
        host.SetProgressText("Прошивка прервана");
    };

    uint8_t packet[256] = {};
    uint8_t reply[256] = {};
    for (const HexRecord& item : records) {
        host.SetProgressText(
            Format("Прошивка... %d из %d (%u%%)", k, total, unsigned(k) * 100u / unsigned(total)));
        const uint8_t length = BuildWritePacket(packet, item.record);
        uint32_t count = 0;
        FTDEV_STATUS status = device.Write(packet, length, &count);
        if (status != FTDEV_OK) {
            LogFailure(device, host, "Ошибка отправки команды записи", status);
            stopShort();
            return FlashOutcome::Failed;
        }
        status = device.ReadExact(reply, 1, &count);
        if (status != FTDEV_OK) {
            LogFailure(device, host, "Загрузчик не отвечает на команду записи", status);
            stopShort();
            return FlashOutcome::Failed;
        }
        if (reply[0] != LOADER_ACK) {
            stopShort(Format("Неверный код ответа загрузчика (0x%02X) на строке %d", reply[0], item.line));
            return FlashOutcome::Failed;
        }
        ++k;
        host.SetProgressPosition(k);
        if (host.AbortRequested()) {
            host.AbortRequested() = false;
            stopShort("Прошивка прервана пользователем!");
            return FlashOutcome::Stopped;
        }
        host.ProcessMessages();
    }

    host.SetProgressText("");
    host.EndOperation();
    ResetTarget(device, host);
    host.LogMessage("Микроконтроллер успешно прошит.");
    return FlashOutcome::Succeeded;
}

}  // namespace korvel::programmer
