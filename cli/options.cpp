#include "cli/options.h"

#include <algorithm>
#include <charconv>

#include "device/sim_controls.h"
#include "programmer/loader_session.h"

namespace korvel::cli {

const char* const kUsage = R"(korvel-cli: programs ADuC842 training boards through the chip's serial loader

Usage:
  korvel-cli list [--simulator]         attached boards: serial number, description, port
  korvel-cli doctor                     the first-day checklist of a real board (in Russian):
                                        group, bridges, ports and their holders, brltty,
                                        ModemManager, the udev rule
  korvel-cli flash FILE.hex TARGET      validate the whole file, then erase and program the chip,
                                        and reset it into the new program
  korvel-cli flash FILE.hex TARGET --fast[=RATE]
                                        the same in fast mode: after the erase the loader is switched
                                        to RATE (115200, the default, or 57600) and programmed in
                                        256-byte pages; a loader without fast mode is programmed again
                                        from the start at 9600 bit/s
  korvel-cli flash --data FILE.hex TARGET
                                        write the 4 kB data flash (addresses 0x000-0xFFF) in 4-byte
                                        pages; the loader erases data flash only together with the
                                        program flash, so this erases both first
  korvel-cli flash FILE.hex TARGET TARGET...  or  flash FILE.hex --all
                                        program several boards at once (--all: every FTDI
                                        bridge attached), one progress line each, then a table
                                        of the results on standard output; --fast and --data
                                        apply to every board
  korvel-cli erase TARGET [--all]       erase the chip's program flash (--all: and its data flash)
  korvel-cli reset TARGET               reset the chip into the program in its flash
  korvel-cli monitor TARGET [--baud N] [--hex] [--cp866] [--reset] [--eol lf|cr|crlf|none]
                    [--timestamps] [--log FILE] [--send-file FILE] [--reconnect]
                                        show what the board sends (as UTF-8 on standard output),
                                        send each line of standard input; runs until Ctrl+C,
                                        or until standard input ends and the replies have come

TARGET is one of:
  --device SERIAL         an FTDI bridge by its USB serial number (see `list`)
  --port PATH             any serial device, e.g. /dev/ttyUSB0 or a pseudo-terminal
                          (modem lines that cannot be driven are ignored by flash and
                          erase; reset says so and fails)
  --port rfc2217://HOST:PORT
                          a board on another machine, behind a network serial server
                          (ser2net in RFC 2217 mode)
  --simulator             the virtual training board
  --simulator-flash FILE  with --simulator: keep the virtual board's flash in FILE between runs
  --simulator-adc CH=VOLTS  with --simulator: the voltage on ADC input CH (0-7); repeatable
  --simulator-pin P3.2=0    with --simulator: hold a pin low (0) or leave it free (1); repeatable
  --simulator-ports       with --simulator: each change of a port's pins, with the simulated time,
                          on standard error; at the end of `monitor` the DAC outputs and PWM duties

Options:
  --baud N    the line speed for the terminal and after an operation (default 9600);
              the loader itself talks at 9600 bit/s (in fast mode at its RATE)
  --hex       monitor: show received bytes as hexadecimal values, send lines as hexadecimal bytes
  --cp866     monitor: received text is CP866 (remapped to Windows-1251 letters)
  --reset     monitor: reset the board first, to see it start
  --timestamps
              monitor: "[hh:mm:ss.mmm] " before each line received (before each read with --hex)
  --log FILE  monitor: also write what is shown to FILE, as the window's live log does
              (Windows-1251, CR LF line ends, on the disk within a second)
  --send-file FILE
              monitor: send FILE's bytes as they are, at the line's pace, before the lines
              of standard input
  --reconnect monitor: when the board goes away, wait for it and go on at the same speed
              once it is back: the same serial number, the same network address, or the
              same device behind --port (its USB serial number or device number; a
              pseudo-terminal cannot come back); ends when standard input has ended
  --eol E     monitor: what ends each line sent in text mode: lf (default), cr, crlf or none
  --trace FILE
              append every byte sent and received and every line change (DTR, RTS, speed,
              purge) to FILE, with millisecond time stamps; KORVEL_TRACE=FILE does the same
  --quiet     print failures only
  --json      write one JSON object per event (log line, progress, result) on standard
              output, each with the board it concerns; nothing goes to standard error
  --help      this text

Log lines go to standard error, with time stamps. Exit status: 0 success; 1 the operation
failed (the reason is the last line printed); 2 wrong usage, or a file that cannot be read
or is refused (nothing was sent to the board); 130 stopped by Ctrl+C. With several boards:
0 only when every board was programmed, 1 when any failed.
)";

namespace {

bool ParseBaud(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
    Options options;
    const auto fail = [](std::string message) { return ParseResult::Fail(std::move(message)); };
    if (args.empty()) return fail("no command given");

    size_t i = 0;
    const std::string& command = args[i++];
    if (command == "--help" || command == "-h" || command == "help") {
        options.command = Command::Help;
        return ParseResult::Ok(options);
    }
    if (command == "list")
        options.command = Command::List;
    else if (command == "flash")
        options.command = Command::Flash;
    else if (command == "erase")
        options.command = Command::Erase;
    else if (command == "reset")
        options.command = Command::Reset;
    else if (command == "monitor")
        options.command = Command::Monitor;
    else if (command == "doctor")
        options.command = Command::Doctor;
    else
        return fail("unknown command '" + command + "'");

    const auto addTarget = [&](Target::Kind kind, std::string key) {
        Target target;
        target.kind = kind;
        target.key = std::move(key);
        options.targets.push_back(std::move(target));
    };

    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            options.command = Command::Help;
            return ParseResult::Ok(options);
        } else if (arg == "--device" || arg == "--port") {
            if (!hasValue) return fail(arg + " needs a value");
            addTarget(arg == "--device" ? Target::Kind::Device : Target::Kind::Port, args[++i]);
        } else if (arg == "--simulator") {
            if (options.command == Command::List) {
                options.simulatorListed = true;
            } else {
                addTarget(Target::Kind::Simulator, "");
            }
        } else if (arg == "--simulator-flash") {
            if (!hasValue) return fail(arg + " needs a value");
            options.target.simulatorFlash = args[++i];
        } else if (arg == "--simulator-adc") {
            int channel = 0;
            double volts = 0;
            if (!hasValue || !device::ParseAdcSetting(args[i + 1], channel, volts))
                return fail("--simulator-adc needs CH=VOLTS, CH from 0 to 7");
            options.target.simulatorAdc.emplace_back(channel, volts);
            ++i;
        } else if (arg == "--simulator-pin") {
            Target::Pin pin{};
            if (!hasValue || !device::ParsePinSetting(args[i + 1], pin.port, pin.bit, pin.low))
                return fail("--simulator-pin needs Pn.b=0 or Pn.b=1, e.g. P3.2=0");
            options.target.simulatorPins.push_back(pin);
            ++i;
        } else if (arg == "--simulator-ports") {
            options.target.simulatorPorts = true;
        } else if (arg == "--baud") {
            if (!hasValue || !ParseBaud(args[i + 1], options.baudRate))
                return fail("--baud needs a positive whole number");
            ++i;
        } else if (arg == "--all" && options.command == Command::Flash) {
            options.allBoards = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (options.command == Command::Flash && (arg == "--fast" || arg.starts_with("--fast="))) {
            const std::string rate = arg == "--fast" ? std::to_string(programmer::kFastBaudRate) : arg.substr(7);
            if (rate == std::to_string(programmer::kFastBaudRate))
                options.fastBaudRate = programmer::kFastBaudRate;
            else if (rate == std::to_string(programmer::kFastBaudRateSlow))
                options.fastBaudRate = programmer::kFastBaudRateSlow;
            else
                return fail("--fast takes 115200 or 57600");
        } else if (arg == "--data" && options.command == Command::Flash) {
            if (!hasValue || !options.hexFile.empty()) return fail("flash takes either FILE.hex or --data FILE.hex");
            options.hexFile = args[++i];
            options.dataMemory = true;
        } else if (arg == "--all" && options.command == Command::Erase) {
            options.eraseAll = true;
        } else if (arg == "--trace") {
            if (!hasValue) return fail(arg + " needs a value");
            options.traceFile = args[++i];
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--hex" && options.command == Command::Monitor) {
            options.binary = true;
        } else if (arg == "--cp866" && options.command == Command::Monitor) {
            options.cp866 = true;
        } else if (arg == "--reset" && options.command == Command::Monitor) {
            options.resetFirst = true;
        } else if ((arg == "--log" || arg == "--send-file") && options.command == Command::Monitor) {
            if (!hasValue) return fail(arg + " needs a value");
            (arg == "--log" ? options.logFile : options.sendFile) = args[++i];
        } else if (arg == "--reconnect" && options.command == Command::Monitor) {
            options.reconnect = true;
        } else if (arg == "--timestamps" && options.command == Command::Monitor) {
            options.timestamps = true;
        } else if (arg == "--eol" && options.command == Command::Monitor) {
            const auto end = hasValue ? terminal::ParseLineEnd(args[i + 1]) : std::nullopt;
            if (!end) return fail("--eol needs lf, cr, crlf or none");
            options.lineEnd = *end;
            ++i;
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option '" + arg + "'");
        } else if (options.command == Command::Flash && options.hexFile.empty() && !options.dataMemory) {
            options.hexFile = arg;
        } else {
            return fail("unexpected argument '" + arg + "'");
        }
    }

    if (options.command == Command::Flash && options.hexFile.empty()) return fail("flash needs a HEX file");
    if (options.dataMemory && options.fastBaudRate != 0) return fail("--fast is for the program flash");
    const size_t named = options.targets.size();
    if (options.command == Command::List && named > 0) return fail("list takes no target");
    if (options.command == Command::Doctor && named > 0) return fail("doctor takes no target");
    if (options.command != Command::List && options.command != Command::Doctor && named == 0 && !options.allBoards)
        return fail("a target is needed: --device SERIAL, --port PATH or --simulator");
    if (options.allBoards && named > 0) return fail("--all takes no other target");
    if (options.command != Command::Flash && named > 1) return fail("only one target may be given");
    const bool simulator = std::any_of(options.targets.begin(), options.targets.end(),
                                       [](const Target& t) { return t.kind == Target::Kind::Simulator; });
    // There is one virtual board.
    if (simulator && named > 1) return fail("--simulator goes alone");
    // The virtual board's settings were gathered in `target`; they go with the board named.
    if (!options.target.simulatorFlash.empty() && !simulator) return fail("--simulator-flash goes with --simulator");
    const bool chipOptions =
        !options.target.simulatorAdc.empty() || !options.target.simulatorPins.empty() || options.target.simulatorPorts;
    if (chipOptions && !simulator)
        return fail("--simulator-adc, --simulator-pin and --simulator-ports go with --simulator");
    if (named > 0) {
        Target first = options.targets.front();
        if (simulator) {
            first.simulatorFlash = options.target.simulatorFlash;
            first.simulatorAdc = options.target.simulatorAdc;
            first.simulatorPins = options.target.simulatorPins;
            first.simulatorPorts = options.target.simulatorPorts;
        }
        options.targets.front() = first;
        options.target = first;
    }
    return ParseResult::Ok(options);
}

}  // namespace korvel::cli
