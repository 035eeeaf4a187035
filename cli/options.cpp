#include "options.h"

#include <algorithm>
#include <charconv>

namespace korvel::cli {

const char* const kUsage = R"(korvel-cli: programs ADuC842 training boards through the chip's serial loader

Usage:
  korvel-cli list [--simulator]         attached boards: serial number, description, port
  korvel-cli flash FILE.hex TARGET      validate the whole file, then erase and program the chip,
                                        and reset it into the new program
  korvel-cli flash FILE.hex TARGET TARGET...  or  flash FILE.hex --all
                                        program several boards at once (--all: every FTDI
                                        bridge attached), one progress line each, then a table
                                        of the results on standard output
  korvel-cli erase TARGET               erase the chip's program flash
  korvel-cli reset TARGET               reset the chip into the program in its flash
  korvel-cli monitor TARGET [--baud N] [--hex] [--cp866] [--reset]
                                        show what the board sends (as UTF-8 on standard output),
                                        send each line of standard input; runs until Ctrl+C,
                                        or until standard input ends and the replies have come

TARGET is one of:
  --device SERIAL         an FTDI bridge by its USB serial number (see `list`)
  --port PATH             any serial device, e.g. /dev/ttyUSB0 or a pseudo-terminal
                          (modem lines that cannot be driven are ignored)
  --port rfc2217://HOST:PORT
                          a board on another machine, behind a network serial server
                          (ser2net in RFC 2217 mode)
  --simulator             the virtual training board
  --simulator-flash FILE  with --simulator: keep the virtual board's flash in FILE between runs

Options:
  --baud N    the line speed for the terminal and after an operation (default 9600);
              the loader itself always talks at 9600 bit/s
  --hex       monitor: show received bytes as hexadecimal values, send lines as hexadecimal bytes
  --cp866     monitor: received text is CP866 (remapped to Windows-1251 letters)
  --reset     monitor: reset the board first, to see it start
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
    ParseResult result;
    const auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    if (args.empty()) return fail("no command given");

    size_t i = 0;
    std::string simulatorFlash;
    const std::string& command = args[i++];
    if (command == "--help" || command == "-h" || command == "help") {
        options.command = Command::Help;
        result.options = options;
        return result;
    }
    if (command == "list") options.command = Command::List;
    else if (command == "flash") options.command = Command::Flash;
    else if (command == "erase") options.command = Command::Erase;
    else if (command == "reset") options.command = Command::Reset;
    else if (command == "monitor") options.command = Command::Monitor;
    else return fail("unknown command '" + command + "'");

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
            result.options = options;
            return result;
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
            simulatorFlash = args[++i];
        } else if (arg == "--baud") {
            if (!hasValue || !ParseBaud(args[i + 1], options.baudRate))
                return fail("--baud needs a positive whole number");
            ++i;
        } else if (arg == "--all" && options.command == Command::Flash) {
            options.allBoards = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--hex" && options.command == Command::Monitor) {
            options.binary = true;
        } else if (arg == "--cp866" && options.command == Command::Monitor) {
            options.cp866 = true;
        } else if (arg == "--reset" && options.command == Command::Monitor) {
            options.resetFirst = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option '" + arg + "'");
        } else if (options.command == Command::Flash && options.hexFile.empty()) {
            options.hexFile = arg;
        } else {
            return fail("unexpected argument '" + arg + "'");
        }
    }

    if (options.command == Command::Flash && options.hexFile.empty()) return fail("flash needs a HEX file");
    const size_t named = options.targets.size();
    if (options.command == Command::List && named > 0) return fail("list takes no target");
    if (options.command != Command::List && named == 0 && !options.allBoards)
        return fail("a target is needed: --device SERIAL, --port PATH or --simulator");
    if (options.allBoards && named > 0) return fail("--all takes no other target");
    if (options.command != Command::Flash && named > 1) return fail("only one target may be given");
    const bool simulator = std::any_of(options.targets.begin(), options.targets.end(),
                                       [](const Target& t) { return t.kind == Target::Kind::Simulator; });
    // There is one virtual board.
    if (simulator && named > 1) return fail("--simulator goes alone");
    if (!simulatorFlash.empty() && !simulator) return fail("--simulator-flash goes with --simulator");
    if (named > 0) {
        options.targets.front().simulatorFlash = simulatorFlash;
        options.target = options.targets.front();
    }
    result.options = options;
    return result;
}

}  // namespace korvel::cli
