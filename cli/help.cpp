// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help.h"

#include <string_view>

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
  run FILE.hex --simulator --seconds N [--input FILE | --send TEXT]
                                   N секунд времени виртуальной платы так
                                   быстро, как может компьютер, и что
                                   прислала программа
  debug FILE.ihx --simulator [--json]
                                   отладчик программы на виртуальной плате:
                                   команды в духе GDB со стандартного ввода
  check ПАПКА|FILES... --expect FILE [--seconds N] [--jobs N] [--csv FILE]
                                   программы группы на виртуальных платах,
                                   сравнение с ожидаемым выводом, таблица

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
  --hex                   monitor, debug: байты шестнадцатеричными числами
  --cp866                 monitor, debug: принятый текст в CP866
  --reset                 monitor: сначала перезапустить плату
  --timestamps            monitor: "[чч:мм:сс.ммм] " перед каждой строкой
  --log FILE              monitor: записывать показанное и в FILE
  --send-file FILE        monitor: отправить байты FILE как есть
  --reconnect             monitor: ждать вернувшуюся плату и продолжать
  --eol E                 monitor: конец отправляемой строки: lf, cr, crlf, none
  --seconds N             run: сколько секунд времени платы (можно 0,5)
  --input FILE            run: байты FILE идут на плату с начала, в темпе линии
  --send TEXT             run: строка TEXT, как набранная в терминале
  --expect FILE           run, check: ожидаемый вывод; код 0 — совпал, 1 — нет
  --expect-eol any|exact  run, check: концы строк CRLF, LF, CR равны (any)
  --match M               run, check: exact, prefix, contains или regex
  --until-quiet MS        run, check: конец после MS мс тишины
  --until-match           run, check: конец, как только вывод совпал
  -j, --jobs N            check: программ одновременно (по умолчанию ядер)
  -r, --recursive         check: и вложенные папки
  --csv FILE              check: таблица в FILE (file,verdict,seconds,reason)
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

// The raw literals here start right after the opening bracket and end with a line feed before the
// closing one, so a text prints without a blank line at its top and needs no added line end.
// Quotes, as in the device event below, need no backslash, but a right bracket directly followed
// by a double quote would end the literal early. Width is counted in characters, not bytes: a
// Cyrillic letter takes two bytes in UTF-8 and one column. This text has no example port in it, so
// WithExamplePort returns it unchanged on every system.
constexpr const char* kList = R"(Использование: korvel-cli list [--simulator] [--json]

Подключённые мосты FTDI, по строке на каждый: серийный номер, описание и порт,
через табуляцию. Серийный номер — значение для --device.

  --simulator   показать и виртуальную плату
  --json        по объекту {"event":"device",...} на плату
)";

// The exit codes here are a promise to scripts and differ in meaning from those in kGeneral: 1
// says that the check found something to put right, not that an operation broke off. A machine
// with no board attached still gives 0, because a missing board counts as a remark. With --quiet
// such remarks are not promised, only the faults found. The paragraph lists the checks one after
// another, so adding or dropping a check means editing it too.
constexpr const char* kDoctor = R"(Использование: korvel-cli doctor [--json] [--quiet]

Проверка машины и первого подключения настоящей платы, с советом, что
делать: группа пользователя и новый вход в систему, запуск через sudo, мосты
FTDI и их порты, программа, занявшая порт, brltty и ModemManager, правило
udev и получил ли его подключённый порт, вход по SSH, компилятор SDCC и
дисплей для окна. Неподключённая плата — замечание, а не неполадка.

  --json        по объекту {"event":"check",...} на проверку
  -q, --quiet   только найденные неполадки

Код выхода: 0 всё в порядке (и без платы); 1 есть что исправить.
)";

// The order told here is what protects a board: the whole file is read and checked before anything
// is erased, so a rejected file ends with code 2 and leaves the old program in place. The fast
// mode has a ladder of retries: --fast=230400 tries 230400 first, goes to 115200 if the loader
// can't keep up, and flashes again at 9600 if fast mode doesn't work at all. The three rates and
// the default of 115200 also stand in kGeneral, so a change to them has to be made in both texts.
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

// Here --all widens what is erased, not which boards are touched: the data memory goes along with
// the program memory, and a board must still be named. For flash the same word selects every
// connected FTDI bridge. kGeneral explains both meanings on one line, so keep the three texts in
// step.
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

// The reset is a pulse on DTR, which is why the text warns about ports without that line: on a
// pseudo-terminal the command fails instead of seeming to work. An rfc2217 port is still listed,
// since that protocol carries the control lines over the network. There is no speed option because
// no bytes have to be understood for a pulse.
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

// Two outputs differ in form: standard output gets UTF-8, while --log writes Windows-1251 with CR
// LF, so the two are not byte for byte alike even when they show the same text. --eol counts in
// text mode only: the line "AT" with crlf goes out as 41 54 0D 0A, whereas with --hex the line "41
// 0A" is read as those two bytes. --reconnect waits only while standard input is open, so a script
// that closes its input also ends the waiting.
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

// The stop options shorten a run and never lengthen it; RunJudged keeps the same limit by testing
// the elapsed time against the duration on each turn. With --seconds 10 and --until-quiet 500, a
// program whose last byte came at 2 s ends at about 2.5 s, and one that keeps printing runs the
// full 10 s. All these times are board time, so they don't depend on how fast the computer is.
// Code 1 covers both a failed run and a mismatch; the diff on standard error tells them apart.
constexpr const char* kRun = R"(Использование: korvel-cli run FILE.hex --simulator --seconds N [ПАРАМЕТРЫ]

Записывает программу в память виртуальной платы, перезапускает её и даёт
ей поработать N секунд времени платы так быстро, как может компьютер.
Принятое от платы идёт на стандартный вывод, как у monitor; в конце журнал
говорит, во сколько раз прогон был быстрее реального времени. Память платы
после прогона забывается, если не указан --simulator-flash.

  --simulator           виртуальная плата (другой платы run не берёт)
  --seconds N           сколько секунд времени платы, например 10 или 0,5
  --input FILE          байты FILE идут на плату с начала, в темпе линии
  --send TEXT           строка TEXT, как набранная в терминале (с --eol)
  -b, --baud N          скорость линии (по умолчанию 9600)
  --hex                 принятые байты шестнадцатеричными числами; --send —
                        шестнадцатеричные байты
  --cp866               принятый текст в CP866
  --eol E               конец строки --send: lf (по умолчанию), cr, crlf, none
  --simulator-flash FILE  память платы в FILE, а не во временной памяти
  --simulator-adc CH=VOLTS  напряжение на входе АЦП CH (0-7); повторяется
  --simulator-pin P3.2=0  держать вывод в нуле (0) или отпустить (1)
  --simulator-ports     изменения портов с временем платы, на stderr
  -q, --quiet           печатать только неудачи
  --json                по объекту JSON на событие; принятое — события
                        {"event":"received","seconds":...,"text":...}

С --expect FILE run сам выносит вердикт: код 0 — вывод совпал с FILE, 1 — нет
(на стандартный поток ошибок — короткий diff). Строки «Диагноз: ...» говорят,
что видно изнутри микросхемы: UART не настроен, другая скорость, где программа
застряла, перезапуски, чтение внешней шины без XRAM.

  --expect FILE         ожидаемый вывод программы
  --expect-eol any|exact  any (по умолчанию): CRLF, LF и CR равны
  --match M             exact (по умолчанию), prefix, contains, regex (по
                        образцу на строку FILE)
  --until-quiet MS      закончить после MS мс тишины (не позже --seconds)
  --until-match         закончить, как только вывод совпал (не позже --seconds)

FILE.c компилируется sdcc во временной папке (sdcc должен быть установлен).

Код выхода: 0 прогон завершён (с --expect: вывод совпал); 1 неудача или
несовпадение; 2 неверный вызов или файл.
)";

// The choice by name matters when a folder holds several forms of one program: with lab.hex,
// lab.ihx and lab.c side by side, only lab.hex is tested, and lab.c is used when neither of the
// others exists. Unlike run, this command has a default time, 5 seconds of board time for each
// program. The table is ordered by name, not by which program finished first, so its order doesn't
// change with --jobs. One failed program is enough for code 1.
constexpr const char* kCheck = R"(Использование: korvel-cli check ПАПКА|FILES... --expect FILE [ПАРАМЕТРЫ]

Проверяет программы группы: каждую (по имени: .hex, иначе .ihx, иначе .c)
на своей виртуальной плате, несколько одновременно, и сравнивает вывод с FILE.
Затем таблица по именам: файл, вердикт, время платы, первая отличающаяся
строка и строки «Диагноз». В папку студентов ничего не пишется.

  --expect FILE         ожидаемый вывод (обязательно)
  --seconds N           секунд времени платы на программу (по умолчанию 5)
  --input FILE          байты FILE идут на каждую плату с начала
  -b, --baud N          скорость линии (по умолчанию 9600)
  --expect-eol any|exact, --match M, --until-quiet MS, --until-match
                        как у run
  -j, --jobs N          программ одновременно (по умолчанию число ядер)
  -r, --recursive       и вложенные папки (имена — относительные пути)
  --csv FILE            таблица в FILE: file,verdict,seconds,reason (UTF-8)
  --simulator-adc CH=VOLTS, --simulator-pin P3.2=0
                        как у других команд, для каждой платы
  -q, --quiet           печатать только неудачи
  --json                по объекту {"event":"program",...} на программу

Код выхода: 0 зачтены все; 1 не все; 2 неверный вызов.
)";

constexpr const char* kDebug = R"(Использование: korvel-cli debug FILE.ihx|FILE.hex --simulator [ПАРАМЕТРЫ]

Отладчик: программа загружается в виртуальную плату (во временную память,
с --simulator-flash — в FILE) и выполняется по командам стандартного ввода.
Файл FILE.cdb рядом с программой (sdcc --debug) даёт строки исходного текста
и переменные; без него отладка идёт по адресам.

Команды:
  break LINE | FILE.c:LINE | FUNCTION | *ADDR | 0xADDR
                            точка останова; tbreak — одноразовая;
                            delete N — убрать
  run                       запустить программу с начала (сброс микросхемы)
  continue                  продолжить до точки останова (Ctrl+C — пауза)
  next | step               строка исходного текста, без захода в вызовы
                            или с заходом
  stepi                     одна команда процессора
  finish                    до возврата из текущей функции, с её значением
  until [LINE]              как next, но без возврата по циклу; до строки
  backtrace | bt            цепочка вызовов
  info locals | info args   локальные переменные и аргументы функции
  print EXPR | print/F EXPR выражение на C: переменная, поле (pt.x, p->x),
                            элемент (m[1][0]), *p, &name, + - * / и
                            сравнения; регистр, SFR и бит SFR по имени
                            (A, ADCCON2, TI, P3_2); F: x, d, u, t, o, c
  x/Nxb ADDR                N байт памяти: iram: (по умолчанию), xram:,
                            code:, sfr:, например x/8xb xram:0x10
  set var EXPR = EXPR       записать значение (в поле, элемент, бит...)
  info registers            PC, SP, A, B, PSW, DPTR, R0-R7, такты и время
  info breakpoints          точки останова
  list                      исходный текст у текущей строки (без .cdb —
                            дизассемблированные команды)
  quit                      выход (и конец ввода, который останавливает
                            и выполняемую программу)
  (пустая строка)           повторить последнюю команду

Вывод программы по UART идёт на стандартный вывод, как в monitor, между
ответами отладчика; ввод платы не получает.

  --simulator           виртуальная плата (обязательно)
  --simulator-flash FILE  память платы в FILE: программа записывается туда
  --simulator-adc CH=VOLTS, --simulator-pin P3.2=0, --simulator-ports
                        как у других команд
  --hex                 вывод UART шестнадцатеричными числами
  --cp866               вывод UART в CP866
  -q, --quiet           печатать только неудачи
  --json                по объекту JSON на событие: stop, value, error,
                        received

Код выхода: 0 после quit или конца ввода; 2 — файл нельзя прочесть.
)";

}  // namespace

// Asks the platform for the guide once and builds the text from that one answer, so the path shown
// and the places listed come from the same search. It is kept apart from HelpText, which doesn't
// call it: the caller decides whether to add it to the usage. It stands outside the unnamed
// namespaces around it because the header declares it for other callers.
std::string GuideText() {
    const platform::GuideSearch guide = platform::FindGuide();
    // The path is read only after the test for a found guide. The leading line feed leaves a blank
    // line after the usage, which already ends with a line feed of its own. Paths go through
    // PathToUtf8 because the text around them is UTF-8.
    if (guide.found) return "\nРуководство пользователя: " + platform::PathToUtf8(*guide.found) + "\n";
    std::string text = "\nРуководство пользователя не найдено, искали:\n";
    // One indented line for each place, in the order the search gives them; if the list is empty,
    // just the heading remains.
    for (const auto& place : guide.places) text += "  " + platform::PathToUtf8(place) + "\n";
    return text;
}

namespace {

// The texts are written with Linux's port; elsewhere each mention becomes the system's own.
std::string WithExamplePort(std::string text) {
    // Twelve characters that have to match the spelling in the texts exactly. If kGeneral named
    // another port, the search would find nothing and every system would print that other name.
    static constexpr std::string_view kWritten = "/dev/ttyUSB0";
    // A std::string rather than the bare pointer, so that the comparison below compares characters
    // and the loop has the length at hand.
    const std::string port = ExamplePort();
    // With the same name there is nothing to replace, so the text goes back without a search.
    if (port == kWritten) return text;
    // The search resumes after the name just put in, not at its start. Otherwise a port such as
    // "/dev/ttyUSB01", which contains the written name, would be found again and again without
    // end. With "COM3" a mention found at position 100 shrinks from 12 characters to 4 and the
    // search goes on from 104. In kGeneral this happens twice. The lines are not wrapped again, so
    // a name longer than 16 characters would push the --port line past 80 columns.
    for (size_t at = 0; (at = text.find(kWritten, at)) != std::string::npos; at += port.size())
        text.replace(at, kWritten.size(), port);
    return text;
}

// Picks the untouched text for a command. The switch has no default on purpose of checking: a
// compiler that warns about unhandled enumerators can then point at a command added without its
// help. The pointers refer to constants that live as long as the program, so nobody has to free
// them.
const char* Written(Command command) {
    switch (command) {
        case Command::List: return kList;
        case Command::Doctor: return kDoctor;
        case Command::Flash: return kFlash;
        case Command::Erase: return kErase;
        case Command::Reset: return kReset;
        case Command::Monitor: return kMonitor;
        case Command::Run: return kRun;
        case Command::Debug: return kDebug;
        case Command::Check: return kCheck;
        // These two have no text of their own and leave the switch for the general usage.
        case Command::Help:
        case Command::Version: break;
    }
    // Standing after the switch, this also answers for a value outside the enumeration, so the
    // function returns a valid pointer in every case.
    return kGeneral;
}

}  // namespace

// The constant is copied into a string of its own for each call, so replacing the port never
// alters the stored text.
std::string HelpText(Command command) { return WithExamplePort(Written(command)); }

}  // namespace korvel::cli
