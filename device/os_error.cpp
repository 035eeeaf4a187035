// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/os_error.h"

#include <cerrno>
#include <cstring>

#include "platform/port_owner.h"

namespace korvel::device {
namespace {

thread_local OsError lastOpenError;

std::string SystemWords(const OsError& error) {
    if (!error.Text.empty()) return error.Text;
    return error.HungUp ? "hang-up" : std::strerror(error.Errno);
}

}  // namespace

OsError LastOpenError() { return lastOpenError; }

void RecordOpenError(OsError error) { lastOpenError = std::move(error); }

OsError MakeOsError(const std::string& path, int code, std::string text) {
    OsError error;
    error.Errno = code;
    error.Path = path;
    error.Text = text.empty() && code ? std::strerror(code) : std::move(text);
    if (code == EBUSY) error.Holder = platform::PortHolder(path);
    if (code == EACCES || code == EPERM) error.Group = platform::PortGroup(path);
    return error;
}

std::string CauseLine(const OsError& error) {
    if (error.Empty()) return {};
    const std::string port = error.Path;
    const std::string words = SystemWords(error);
    if (error.HungUp)
        return "Причина: линия порта " + port + " оборвана (" + words +
               "): плата или её кабель отключены. Подключите плату и подключитесь снова.";
    switch (error.Errno) {
        case EACCES:
        case EPERM: {
            const std::string group = error.Group.empty() ? "dialout" : error.Group;
            return "Причина: нет доступа к порту " + port + " (" + words + "). Добавьте пользователя в группу " +
                   group + " командой «sudo usermod -aG " + group +
                   " $USER» и войдите в систему заново: членство в группе действует только с нового входа.";
        }
        case EBUSY:
            return "Причина: порт " + port + " занят другой программой" +
                   (error.Holder.empty() ? std::string() : " — " + error.Holder) + " (" + words +
                   "). Закройте её и подключитесь снова.";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "Причина: устройство " + port + " не найдено (" + words +
                   "): плата отключена или ещё не определилась системой. Проверьте кабель и подключитесь снова.";
        case ENOTTY:
            return "Причина: " + port + " — не последовательный порт или порт без линий DTR и RTS (" + words +
                   "); плату подключают через мост USB-UART.";
        case EIO:
            return "Причина: ошибка ввода-вывода на порту " + port + " (" + words +
                   "): возможно, плата или её кабель отключены.";
        default:
            return "Причина: система сообщает о порте " + port + ": " + words + " (errno " +
                   std::to_string(error.Errno) + ").";
    }
}

}  // namespace korvel::device
