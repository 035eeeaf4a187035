// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/cause_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace korvel::device {
namespace {

constexpr char kNetworkScheme[] = "rfc2217://";

using Scope = CauseScope;
using Trigger = CauseTrigger;

// Network rows first: a network board's failure is said in the network's
// terms, and only what they leave falls to the rows of any port.
constexpr CauseRow kCauses[] = {
    // A name that did not resolve carries the code of an unreachable host.
    {"network-name",
     Scope::Network,
     Trigger::NameNotFound,
     {EHOSTUNREACH},
     nullptr,
     "Причина: имя стенда {host} не найдено в сети{system}: проверьте, как оно пишется, или укажите IP-адрес.",
     "Имя компьютера со стендом из адреса rfc2217://ИМЯ:ПОРТ неизвестно сети: в имени опечатка, или его не знает "
     "сервер имён лаборатории.",
     "Проверьте, как пишется имя. Если ошибки нет, узнайте у преподавателя IP-адрес компьютера со стендом и "
     "укажите его вместо имени, например 192.168.1.17:2001.",
     "Name or service not known"},
    {"network-address",
     Scope::Network,
     Trigger::Errno,
     {EDESTADDRREQ},
     nullptr,
     "Причина: укажите адрес в виде хост:порт, например bench7:2001.",
     "В адресе сетевого порта нет номера порта после двоеточия.",
     "Допишите номер порта: bench7:2001. Номер задан в файле /etc/ser2net.yaml на компьютере со стендом.",
     ""},
    {"network-refused",
     Scope::Network,
     Trigger::Errno,
     {ECONNREFUSED},
     nullptr,
     "Причина: сервер {address} отклонил соединение{system}: проверьте, что на стенде запущен ser2net и порт "
     "указан верно.",
     "Компьютер со стендом ответил, но на этом порту никто не принимает соединения: ser2net не запущен или номер "
     "порта другой.",
     "Проверьте номер порта. На компьютере со стендом перезапустите ser2net командой «sudo systemctl restart "
     "ser2net» и проверьте его настройку в /etc/ser2net.yaml.",
     nullptr},
    {"network-silent",
     Scope::Network,
     Trigger::Errno,
     {ETIMEDOUT},
     nullptr,
     "Причина: сервер {address} не отвечает{system}: проверьте адрес и сеть, что стенд включён и что ser2net на нём "
     "принимает telnet(rfc2217).",
     "За отведённое время не пришло ответа: компьютер со стендом выключен или недоступен, соединение не пропускает "
     "сетевой экран, или программа на этом порту молчит в ответ на команды RFC 2217.",
     "Проверьте адрес, что компьютер со стендом включён и виден по сети, что порт открыт в его сетевом экране и что "
     "в /etc/ser2net.yaml указан accepter telnet(rfc2217).",
     "нет ответа на согласование RFC 2217"},
    {"network-not-rfc2217",
     Scope::Network,
     Trigger::Errno,
     {EPROTONOSUPPORT},
     nullptr,
     "Причина: {address} — не сервер RFC 2217{system}: в /etc/ser2net.yaml на стенде нужен accepter "
     "telnet(rfc2217).",
     "По этому адресу отвечает другая программа или ser2net без режима RFC 2217: через неё нельзя ни задать "
     "скорость, ни управлять линиями DTR и RTS, а без них плату не прошить.",
     "Проверьте номер порта. В /etc/ser2net.yaml на компьютере со стендом укажите accepter: "
     "telnet(rfc2217),tcp,2001 и перезапустите ser2net.",
     "сервер не принимает команды COM-порта RFC 2217"},
    {"network-speed",
     Scope::Network,
     Trigger::Errno,
     {ERANGE},
     nullptr,
     "Причина: сервер {address} установил скорость {words}: порт стенда не поддерживает запрошенную скорость.",
     "Сервер сообщил, что его порт работает не на той скорости, что запрошена: при такой разнице каждый байт "
     "исказился бы.",
     "Выберите другую скорость (9600 бит/с поддерживает любой порт) или подключите плату к компьютеру напрямую.",
     "115200 бит/с вместо 460800 бит/с"},
    {"network-unreachable",
     Scope::Network,
     Trigger::Errno,
     {EHOSTUNREACH, ENETUNREACH},
     nullptr,
     "Причина: стенд {address} недоступен по сети{system}: проверьте адрес и сеть.",
     "Сеть не знает пути к компьютеру со стендом: он выключен, находится в другой сети, или отключён сетевой "
     "кабель.",
     "Проверьте адрес и подключение к сети обоих компьютеров.",
     nullptr},
    // A reset is the server closing too, only abruptly.
    {"network-closed",
     Scope::Network,
     Trigger::HungUp,
     {ECONNRESET, ECONNABORTED, EPIPE},
     nullptr,
     "Причина: сервер {address} закрыл соединение: стенд выключен, ser2net перезапущен или к стенду подключилась "
     "другая программа. Подключитесь снова.",
     "Соединение с сервером стенда прервалось во время работы. Если ser2net настроен с kickolduser, новое "
     "подключение к тому же стенду отключает прежнее.",
     "Убедитесь, что к этому стенду не подключился кто-то другой, и подключитесь снова. С пунктом "
     "«Переподключаться автоматически» (korvel-cli monitor --reconnect) подключение вернётся само.",
     ""},

    {"hung-up",
     Scope::Local,
     Trigger::HungUp,
     {},
     nullptr,
     "Причина: линия порта {port} оборвана{system}: плата или её кабель отключены. Подключите плату и "
     "подключитесь снова.",
     "Порт исчез во время работы: кабель USB выдернут, плата обесточена или разветвитель USB потерял питание.",
     "Подключите кабель (лучше прямо к компьютеру, без разветвителя) и подключитесь снова. С пунктом "
     "«Переподключаться автоматически» программа подключится сама, когда плата вернётся.",
     ""},
    {"no-access",
     Scope::Local,
     Trigger::Errno,
     {EACCES, EPERM},
     "Linux",
     "Причина: нет доступа к порту {port}{system}. Добавьте пользователя в группу {group} командой «sudo usermod "
     "-aG {group} $USER» и войдите в систему заново: членство в группе действует только с нового входа.",
     "Порт могут открывать только члены его группы (обычно dialout), а пользователь в неё не входит или вошёл в "
     "систему раньше, чем его в неё добавили.",
     "Выполните команду из строки, затем выйдите из системы и войдите снова (или перезагрузите компьютер). Что "
     "ещё мешает, покажет «korvel-cli doctor».",
     nullptr},
    {"busy",
     Scope::Local,
     Trigger::Errno,
     {EBUSY},
     nullptr,
     "Причина: порт {port} занят другой программой{holder}{system}. Закройте её и подключитесь снова.",
     "Порт уже открыт другой программой: вторым окном Korvel, терминалом, средой разработки или службой, "
     "которая проверяет модемы. Порт открывает только одна программа сразу.",
     "Закройте программу, названную в строке (или ту, что работает с платой), и подключитесь снова.",
     nullptr},
    {"not-found",
     Scope::Any,
     Trigger::Errno,
     {ENOENT, ENODEV, ENXIO},
     nullptr,
     "Причина: устройство {port} не найдено{system}: плата отключена или ещё не определилась системой. Проверьте "
     "кабель и подключитесь снова.",
     "Устройства с таким именем или серийным номером нет: плата отключена, ещё не определилась системой или "
     "подключена другая плата.",
     "Проверьте кабель и выберите плату заново в меню «Подключение» → «Подключиться» (или посмотрите "
     "«korvel-cli list»). В Windows проверьте, что установлен драйвер FTDI.",
     nullptr},
    {"not-serial",
     Scope::Local,
     Trigger::Errno,
     {ENOTTY},
     "Linux",
     "Причина: {port} — не последовательный порт или порт без линий DTR и RTS{system}; плату подключают через "
     "мост USB-UART.",
     "Указанный файл не последовательный порт, или у порта нет линий DTR и RTS, которыми программа перезапускает "
     "микроконтроллер и включает его загрузчик.",
     "Укажите порт моста FTDI на плате, а лучше саму плату по серийному номеру из «korvel-cli list» (--device).",
     nullptr},
    {"input-output",
     Scope::Local,
     Trigger::Errno,
     {EIO},
     nullptr,
     "Причина: ошибка ввода-вывода на порту {port}{system}: возможно, плата или её кабель отключены.",
     "Система сообщила об ошибке обмена с портом: чаще всего кабель отошёл или плата потеряла питание.",
     "Проверьте кабель и питание платы и подключитесь снова.",
     nullptr},
    // The code is the guide's example only: this row takes any failure.
    {"other",
     Scope::Any,
     Trigger::Anything,
     {EINVAL},
     nullptr,
     "Причина: система сообщает о порте {port}: {words} (errno {errno}).",
     "Редкий отказ, которому у программы нет своего объяснения: в строке слова системы и код ошибки.",
     "Проверьте кабель и подключитесь снова. Если строка повторяется, покажите её преподавателю или "
     "администратору; частые неполадки находит «korvel-cli doctor».",
     nullptr},
};

bool IsNetwork(const OsError& error) { return error.Path.rfind(kNetworkScheme, 0) == 0; }

bool HasCode(const CauseRow& row, int code) {
    return code != 0 && std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end();
}

bool Answers(const CauseRow& row, const OsError& error) {
    if (row.scope != Scope::Any && (row.scope == Scope::Network) != IsNetwork(error)) return false;
    switch (row.trigger) {
        case Trigger::Errno: return HasCode(row, error.Errno);
        case Trigger::HungUp: return error.HungUp || HasCode(row, error.Errno);
        case Trigger::NameNotFound: return error.NameNotFound;
        case Trigger::Anything: return true;
    }
    return false;
}

std::string SystemWords(const OsError& error) {
    if (!error.Text.empty() || error.HungUp) return error.Text;
    return std::strerror(error.Errno);
}

std::string Parameter(std::string_view name, const OsError& error) {
    const std::string words = SystemWords(error);
    const std::string address = IsNetwork(error) ? error.Path.substr(std::strlen(kNetworkScheme)) : error.Path;
    if (name == "port") return error.Path;
    if (name == "address") return address;
    if (name == "host") return address.substr(0, address.rfind(':'));
    if (name == "system") return words.empty() ? std::string() : " (" + words + ")";
    if (name == "words") return words;
    if (name == "holder") return error.Holder.empty() ? std::string() : " — " + error.Holder;
    if (name == "group") return error.Group.empty() ? std::string("dialout") : error.Group;
    if (name == "errno") return std::to_string(error.Errno);
    return "{" + std::string(name) + "}";
}

}  // namespace

std::span<const CauseRow> CauseTable() { return kCauses; }

const CauseRow* FindCause(const OsError& error) {
    for (const CauseRow& row : kCauses)
        if (Answers(row, error)) return &row;
    return nullptr;
}

std::string FillCause(const CauseRow& row, const OsError& error) {
    std::string line;
    for (std::string_view rest = row.line; !rest.empty();) {
        const size_t open = rest.find('{');
        const size_t close = rest.find('}', open);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            line += rest;
            break;
        }
        line += rest.substr(0, open);
        line += Parameter(rest.substr(open + 1, close - open - 1), error);
        rest.remove_prefix(close + 1);
    }
    return line;
}

OsError CauseExample(const CauseRow& row) {
    OsError error;
    const bool linuxOnly = row.systems != nullptr && std::string_view(row.systems) == "Linux";
    error.Path = row.scope == Scope::Network ? "rfc2217://bench7:2001" : linuxOnly ? "/dev/ttyUSB0" : "A50285BI";
    error.Errno = row.codes[0];
    error.HungUp = row.trigger == Trigger::HungUp;
    error.NameNotFound = row.trigger == Trigger::NameNotFound;
    if (error.HungUp) error.Errno = 0;  // its codes are the other failures it answers
    error.Text = row.exampleWords != nullptr ? row.exampleWords : std::strerror(error.Errno);
    if (row.codes[0] == EBUSY) error.Holder = "minicom (PID 4242)";
    if (row.codes[0] == EACCES) error.Group = "dialout";
    return error;
}

}  // namespace korvel::device
