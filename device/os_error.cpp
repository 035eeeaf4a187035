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

constexpr char kNetworkScheme[] = "rfc2217://";

// Why a port on another machine failed; empty for a failure that reads the
// same as a local port's (a lost connection is an unplugged board).
std::string NetworkCause(const OsError& error) {
    const std::string scheme = kNetworkScheme;
    const std::string address = error.Path.substr(scheme.size());
    const std::string words = SystemWords(error);
    if (error.NameNotFound) {
        const size_t colon = address.rfind(':');
        return "Причина: имя стенда " + address.substr(0, colon) + " не найдено в сети (" + words +
               "): проверьте, как оно пишется, или укажите IP-адрес.";
    }
    switch (error.Errno) {
        case EDESTADDRREQ: return "Причина: укажите адрес в виде хост:порт, например bench7:2001.";
        case ECONNREFUSED:
            return "Причина: сервер " + address + " отклонил соединение (" + words +
                   "): проверьте, что на стенде запущен ser2net и порт указан верно.";
        case ETIMEDOUT:
            return "Причина: сервер " + address + " не отвечает (" + words +
                   "): проверьте адрес и сеть, что стенд включён и что ser2net на нём принимает telnet(rfc2217).";
        case EPROTONOSUPPORT:
            return "Причина: " + address + " — не сервер RFC 2217 (" + words +
                   "): в /etc/ser2net.yaml на стенде нужен accepter telnet(rfc2217).";
        case ERANGE:
            return "Причина: сервер " + address + " установил скорость " + words +
                   ": порт стенда не поддерживает запрошенную скорость.";
        case EHOSTUNREACH:
        case ENETUNREACH:
            return "Причина: стенд " + address + " недоступен по сети (" + words + "): проверьте адрес и сеть.";
        default: return {};
    }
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
    if (error.Path.rfind(kNetworkScheme, 0) == 0)
        if (std::string cause = NetworkCause(error); !cause.empty()) return cause;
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
