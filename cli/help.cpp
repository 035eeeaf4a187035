// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help.h"

#include "platform/guide_place.h"
#include "platform/path.h"

namespace korvel::cli {
namespace {

// Every line fits 80 columns; the table test holds them to it.
constexpr const char* kGeneral = R"(korvel-cli: прошивка учебных плат ADuC842 через загрузчик в ПЗУ микросхемы

Использование: korvel-cli КОМАНДА [ПАРАМЕТРЫ]

Команды:
  list [--simulator] [--json]      подключённые платы: серийный номер, описание,
                                   порт
  doctor [--json]                  проверка первого подключения настоящей платы
  flash FILE.hex ПЛАТА...          проверить файл целиком, стереть и прошить,
                                   перезапустить плату с новой программой
  flash FILE.hex --all             то же для каждого подключённого моста FTDI
  flash --data FILE.hex ПЛАТА      записать 4 КБ памяти данных
  erase ПЛАТА [--all]              стереть память программ (--all: и данных)
  reset ПЛАТА                      перезапустить программу платы
  monitor ПЛАТА [--baud N] [--hex] [--cp866] [--reset] [--eol lf|cr|crlf|none]
          [--timestamps] [--log FILE] [--send-file FILE] [--reconnect]
                                   терминал: принятое — на стандартный вывод,
                                   строки стандартного ввода — на плату

ПЛАТА:
  -d, --device SERIAL     мост FTDI по серийному номеру USB (см. list)
  -p, --port PATH         любой последовательный порт, например /dev/ttyUSB0
  -p, --port rfc2217://HOST:PORT
                          плата на другой машине за сетевым сервером (ser2net)
  --simulator             виртуальная учебная плата
  --simulator-flash FILE  хранить память виртуальной платы в FILE
  --simulator-adc CH=VOLTS  напряжение на входе АЦП CH (0-7); повторяется
  --simulator-pin P3.2=0  держать вывод в нуле (0) или отпустить (1)
  --simulator-ports       изменения портов с модельным временем, на stderr

Параметры:
  -b, --baud N            скорость линии для терминала и после операции
                          (по умолчанию 9600); загрузчик работает на 9600
  --fast[=RATE]           flash: быстрый режим, 115200 (по умолчанию), 230400
                          или 57600
  --data FILE.hex         flash: файл для памяти данных (0x000-0xFFF)
  --all                   flash: все мосты FTDI; erase: и память данных
  --hex                   monitor: байты шестнадцатеричными числами
  --cp866                 monitor: принятый текст в CP866
  --reset                 monitor: сначала перезапустить плату
  --timestamps            monitor: "[чч:мм:сс.ммм] " перед каждой строкой
  --log FILE              monitor: записывать показанное и в FILE
  --send-file FILE        monitor: отправить байты FILE как есть
  --reconnect             monitor: ждать вернувшуюся плату и продолжать
  --eol E                 monitor: конец отправляемой строки: lf, cr, crlf, none
  --trace FILE            записывать в FILE каждый байт и смену линий
                          (то же делает KORVEL_TRACE=FILE)
  -q, --quiet             печатать только неудачи
  --json                  по объекту JSON на событие, на стандартный вывод
  -h, --help              эта справка; korvel-cli КОМАНДА --help — о команде
  --version               версия и лицензия
  --                      дальше только аргументы (файл, начинающийся с "-")

Значение можно писать и через "=": --port=/dev/ttyUSB0, --baud=115200.

Журнал идёт на стандартный поток ошибок, с отметками времени.
Код выхода: 0 успех; 1 операция не удалась (причина в последней строке);
2 неверный вызов или файл, который нельзя прочесть или который отвергнут
(на плату ничего не отправлено); 130 остановлено по Ctrl+C. Для нескольких
плат 0 только тогда, когда прошиты все.
)";

constexpr const char* kList = R"(Использование: korvel-cli list [--simulator] [--json]

Подключённые мосты FTDI, по строке на каждый: серийный номер, описание и порт,
через табуляцию. Серийный номер — значение для --device.

  --simulator   показать и виртуальную плату
  --json        по объекту {"event":"device",...} на плату
)";

constexpr const char* kDoctor = R"(Использование: korvel-cli doctor [--json] [--quiet]

Проверка первого подключения настоящей платы, с советом, что делать:
группа пользователя и новый вход в систему, запуск через sudo, мосты FTDI
и их порты, программа, занявшая порт, brltty и ModemManager, правило udev
и получил ли его подключённый порт, вход по SSH.

  --json        по объекту {"event":"check",...} на проверку
  -q, --quiet   только найденные неполадки

Код выхода: 0 всё в порядке; 1 есть что исправить.
)";

constexpr const char* kFlash = R"(Использование: korvel-cli flash [--fast[=RATE]] FILE.hex ПЛАТА [ПЛАТА...]
       korvel-cli flash --data FILE.hex ПЛАТА [ПЛАТА...]
       korvel-cli flash FILE.hex --all

Читает и проверяет файл Intel HEX целиком, затем стирает микросхему,
записывает файл и перезапускает плату с новой программой. Отвергнутый файл
не трогает плату (код выхода 2).

  -d, --device SERIAL   мост FTDI по серийному номеру (см. list)
  -p, --port PATH       последовательный порт или rfc2217://HOST:PORT
  --simulator           виртуальная плата
  --all                 каждый подключённый мост FTDI, все сразу
  --fast[=RATE]         после стирания перевести загрузчик на RATE (115200,
                        230400 или 57600) и писать страницами по 256 байт;
                        загрузчик, не успевающий за 230400, пробуется на
                        115200, а без быстрого режима прошивается заново
                        на 9600
  --data FILE.hex       записать 4 КБ памяти данных; загрузчик стирает её
                        только вместе с памятью программ
  -b, --baud N          скорость линии после прошивки (по умолчанию 9600)
  --trace FILE          записывать каждый байт в FILE
  -q, --quiet           печатать только неудачи
  --json                по объекту JSON на событие

Несколько плат прошиваются одновременно; в конце на стандартный вывод идёт
таблица результатов.
)";

constexpr const char* kErase = R"(Использование: korvel-cli erase ПЛАТА [--all]

Стирает память программ микросхемы (--all: и память данных).

  -d, --device SERIAL   мост FTDI по серийному номеру (см. list)
  -p, --port PATH       последовательный порт или rfc2217://HOST:PORT
  --simulator           виртуальная плата
  --all                 стереть и память данных
  --trace FILE          записывать каждый байт в FILE
  -q, --quiet           печатать только неудачи
  --json                по объекту JSON на событие
)";

constexpr const char* kReset = R"(Использование: korvel-cli reset ПЛАТА

Перезапускает микросхему импульсом DTR: начинает работать программа из её
памяти. Порт без линии DTR (например, псевдотерминал) даёт неудачу.

  -d, --device SERIAL   мост FTDI по серийному номеру (см. list)
  -p, --port PATH       последовательный порт или rfc2217://HOST:PORT
  --simulator           виртуальная плата
  --trace FILE          записывать каждый байт в FILE
  -q, --quiet           печатать только неудачи
  --json                по объекту JSON на событие
)";

constexpr const char* kMonitor = R"(Использование: korvel-cli monitor ПЛАТА [ПАРАМЕТРЫ]

Терминал: принятое от платы идёт на стандартный вывод (UTF-8), каждая строка
стандартного ввода отправляется на плату. Работает до Ctrl+C или до конца
ввода и ответов на него.

  -d, --device SERIAL   мост FTDI по серийному номеру (см. list)
  -p, --port PATH       последовательный порт или rfc2217://HOST:PORT
  --simulator           виртуальная плата
  -b, --baud N          скорость линии (по умолчанию 9600)
  --hex                 принятые байты шестнадцатеричными числами; строки
                        ввода — шестнадцатеричные байты
  --cp866               принятый текст в CP866
  --reset               сначала перезапустить плату
  --eol E               конец строки в текстовом режиме: lf (по умолчанию),
                        cr, crlf или none
  --timestamps          "[чч:мм:сс.ммм] " перед каждой принятой строкой
  --log FILE            записывать показанное и в FILE (Windows-1251, CR LF)
  --send-file FILE      сначала отправить байты FILE как есть
  --reconnect           ждать ушедшую плату и продолжать, когда она вернётся:
                        тот же серийный номер, тот же сетевой адрес или то же
                        устройство за --port (псевдотерминал не возвращается);
                        кончается, когда кончился стандартный ввод
  --trace FILE          записывать каждый байт в FILE
  -q, --quiet           печатать только неудачи
  --json                по объекту JSON на событие; принятое — события
                        {"event":"received",...} с временем
)";

}  // namespace

std::string GuideText() {
    const platform::GuideSearch guide = platform::FindGuide();
    if (guide.found) return "\nРуководство пользователя: " + platform::PathToUtf8(*guide.found) + "\n";
    std::string text = "\nРуководство пользователя не найдено, искали:\n";
    for (const auto& place : guide.places) text += "  " + platform::PathToUtf8(place) + "\n";
    return text;
}

const char* HelpText(Command command) {
    switch (command) {
        case Command::List: return kList;
        case Command::Doctor: return kDoctor;
        case Command::Flash: return kFlash;
        case Command::Erase: return kErase;
        case Command::Reset: return kReset;
        case Command::Monitor: return kMonitor;
        case Command::Help:
        case Command::Version: break;
    }
    return kGeneral;
}

}  // namespace korvel::cli
