// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "programmer/loader_session.h"

namespace korvel::cli {

namespace {

// A day of the board's time: longer runs are a typing slip, not a check.
constexpr double kMaxRunSeconds = 86400;

// The whole text has to be one number: "9600x" leaves ptr short of the end, "+9600" fails because
// from_chars takes no plus sign, and one too large for int32_t sets ec. `value` may be overwritten
// even when the answer is false, as with "0", so callers give up then. --until-quiet and --jobs
// use it too, as a plain check for a positive integer.
bool ParseBaud(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

// run --seconds: a positive number, with a point or a comma.
bool ParseSeconds(std::string text, double& value) {
    // from_chars knows only the point, whatever the locale, so "1,5" becomes "1.5" first.
    std::replace(text.begin(), text.end(), ',', '.');
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", hence the test for a finite value. "1e5" is read as
    // 100000 and refused as over the day's limit.
    return ec == std::errc() && ptr == end && std::isfinite(value) && value > 0 && value <= kMaxRunSeconds;
}

// "CH=VOLTS" (CH 0-7); false when the text is not one.
bool ParseAdcSetting(const std::string& text, int& channel, double& volts) {
    // A position other than 1 covers both a missing `=` and a channel of two digits such as
    // "10=1". It also guarantees that text[0] exists, so this test stays first.
    const auto eq = text.find('=');
    if (eq != 1 || text[0] < '0' || text[0] > '7') return false;
    const char* end = text.data() + text.size();
    // The volts start after "N=", so "3=1.25" gives channel 3 and 1.25. An empty value fails, and
    // so does "3=1,25": unlike in ParseSeconds, a comma is not accepted here.
    const auto [ptr, ec] = std::from_chars(text.data() + 2, end, volts);
    if (ec != std::errc() || ptr != end || !std::isfinite(volts)) return false;
    channel = text[0] - '0';
    return true;
}

// "Pn.b=0|1"; false when the text is not one.
bool ParsePinSetting(const std::string& text, int& port, int& bit, bool& low) {
    // The length is checked first, which makes the fixed positions below readable. "P3.2=0" gives
    // port 3, bit 2 and low = true.
    if (text.size() != 6 || (text[0] != 'P' && text[0] != 'p') || text[2] != '.' || text[4] != '=') return false;
    if (text[1] < '0' || text[1] > '3' || text[3] < '0' || text[3] > '7' || (text[5] != '0' && text[5] != '1'))
        return false;
    port = text[1] - '0';
    bit = text[3] - '0';
    // The flag says low, so it is the reverse of the digit written.
    low = text[5] == '0';
    return true;
}

// Which commands take an option, as bits of `Command`.
constexpr unsigned Bit(Command c) { return 1u << static_cast<unsigned>(c); }
// The commands that can address a board by --device or --port.
constexpr unsigned kBoard = Bit(Command::Flash) | Bit(Command::Erase) | Bit(Command::Reset) | Bit(Command::Monitor);
// What runs on the virtual board only, and what shapes the terminal's text.
constexpr unsigned kVirtualOnly = Bit(Command::Run) | Bit(Command::Debug);
constexpr unsigned kSimulated = kBoard | kVirtualOnly;
// Check is here but not in kSimulated, so it takes --help or --json but none of the virtual
// board's settings. Help and Version have no bit, as ParseOptions returns before it looks at
// options for them.
constexpr unsigned kEvery = kSimulated | Bit(Command::List) | Bit(Command::Doctor) | Bit(Command::Check);
constexpr unsigned kShown = Bit(Command::Monitor) | kVirtualOnly;
// What decides a program's verdict: run and check.
constexpr unsigned kJudged = Bit(Command::Run) | Bit(Command::Check);

// A rule settles how a word is split and which commands accept it; what the option means is
// decided by name in ParseOptions.
struct OptionRule {
    const char* name;
    char letter;  // the short form, or 0
    bool value;   // takes the next word (or `=VALUE`)
    unsigned commands;
};

// ParseOptions, OptionNames and BelongsElsewhere all read this table. A new option needs a row
// here and a branch in the second loop of ParseOptions: with a row alone it would be accepted and
// do nothing.
constexpr OptionRule kOptions[] = {
    {"--help", 'h', false, kEvery},
    {"--version", 0, false, kEvery},
    {"--json", 0, false, kEvery},
    {"--quiet", 'q', false, kEvery},
    {"--device", 'd', true, kBoard},
    {"--port", 'p', true, kBoard},
    {"--simulator", 0, false, kSimulated | Bit(Command::List) | Bit(Command::Check)},
    {"--simulator-flash", 0, true, kSimulated},
    {"--simulator-adc", 0, true, kSimulated},
    {"--simulator-pin", 0, true, kSimulated},
    {"--simulator-ports", 0, false, kSimulated},
    {"--baud", 'b', true, kBoard | kJudged},
    {"--trace", 0, true, kBoard},
    {"--all", 0, false, Bit(Command::Flash) | Bit(Command::Erase)},
    {"--fast", 0, false, Bit(Command::Flash)},
    {"--data", 0, true, Bit(Command::Flash)},
    {"--hex", 0, false, kShown},
    {"--cp866", 0, false, kShown},
    {"--reset", 0, false, Bit(Command::Monitor)},
    {"--timestamps", 0, false, Bit(Command::Monitor)},
    {"--log", 0, true, Bit(Command::Monitor)},
    {"--send-file", 0, true, Bit(Command::Monitor)},
    {"--reconnect", 0, false, Bit(Command::Monitor)},
    {"--eol", 0, true, Bit(Command::Monitor) | Bit(Command::Run)},
    {"--seconds", 0, true, kJudged},
    {"--input", 0, true, kJudged},
    {"--send", 0, true, Bit(Command::Run)},
    {"--expect", 0, true, kJudged},
    {"--expect-eol", 0, true, kJudged},
    {"--match", 0, true, kJudged},
    {"--until-quiet", 0, true, kJudged},
    {"--until-match", 0, false, kJudged},
    {"--jobs", 'j', true, Bit(Command::Check)},
    {"--recursive", 'r', false, Bit(Command::Check)},
    {"--csv", 0, true, Bit(Command::Check)},
};

// The order here is the order of Commands() and of the names in BelongsElsewhere's messages.
constexpr std::pair<const char*, Command> kCommands[] = {
    {"list", Command::List},   {"doctor", Command::Doctor}, {"flash", Command::Flash},
    {"erase", Command::Erase}, {"reset", Command::Reset},   {"monitor", Command::Monitor},
    {"run", Command::Run},     {"debug", Command::Debug},   {"check", Command::Check},
};

// "--hex относится к команде monitor", "--all относится к командам flash и erase".
std::string BelongsElsewhere(const OptionRule& rule) {
    std::vector<std::string> names;
    for (const auto& [name, command] : kCommands)
        if (rule.commands & Bit(command)) names.push_back(name);
    // front() needs at least one name, so every rule must belong to a command in kCommands.
    std::string list = names.front();
    // Only the last name is joined with "и": the four commands of kBoard give "flash, erase, reset
    // и monitor".
    for (size_t i = 1; i < names.size(); ++i) list += (i + 1 == names.size() ? " и " : ", ") + names[i];
    return std::string(rule.name) + " относится к " + (names.size() == 1 ? "команде " : "командам ") + list;
}

// One word of the command line after the command: an option with its value
// (from `--name=VALUE`, `-xVALUE` or the next word) or a plain argument.
struct Word {
    // Null marks a plain argument, whose text is then in `value`.
    const OptionRule* option = nullptr;
    // Kept for messages, so that someone who typed -b reads about -b and not --baud.
    std::string name;  // as the user wrote it, without `=VALUE`
    std::string value;
    bool attached = false;  // the value came with `=` or after the letter
};

}  // namespace

// Help and Version are not in the table and so not in the list.
std::vector<Command> Commands() {
    std::vector<Command> commands;
    for (const auto& entry : kCommands) commands.push_back(entry.second);
    return commands;
}

// A short form comes just before its long one: check has "-j" followed by "--jobs".
std::vector<std::string> OptionNames(Command command) {
    std::vector<std::string> names;
    for (const OptionRule& rule : kOptions) {
        if (!(rule.commands & Bit(command))) continue;
        if (rule.letter) names.push_back(std::string("-") + rule.letter);
        names.push_back(rule.name);
    }
    return names;
}

// Empty for a command outside the table, such as Help.
const char* CommandName(Command command) {
    for (const auto& [name, c] : kCommands)
        if (c == command) return name;
    return "";
}

// Looks at the raw words, so it can answer even for a command line that ParseOptions refuses.
// After `--` a "--json" is an argument, not a request.
bool JsonRequested(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--") return false;
        if (arg == "--json") return true;
    }
    return false;
}

// Goes in stages: the command, then all words resolved against kOptions, then their effects in the
// order given, then the checks of combinations. The first error ends it. As no effect is applied
// before every word is resolved, an unknown option is reported even when --help stands before it.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    Options options;
    const auto fail = [](std::string message) { return ParseResult::Fail(std::move(message)); };
    if (args.empty()) return fail("не указана команда");

    size_t i = 0;
    const std::string& command = args[i++];
    // Help and version return at once; the words after them are not read.
    if (command == "--help" || command == "-h" || command == "help") {
        options.command = Command::Help;
        return ParseResult::Ok(options);
    }
    if (command == "--version") {
        options.command = Command::Version;
        return ParseResult::Ok(options);
    }
    const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const auto& entry) { return command == entry.first; });
    if (known == std::end(kCommands)) {
        // An option in the command's place gets a message about the order instead of being called
        // an unknown command.
        if (command.starts_with("-")) return fail("сначала команда, затем параметры: korvel-cli КОМАНДА " + command);
        return fail("неизвестная команда «" + command + "»");
    }
    options.command = known->second;

    const auto addTarget = [&](Target::Kind kind, std::string key) {
        Target target;
        target.kind = kind;
        target.key = std::move(key);
        options.targets.push_back(std::move(target));
    };

    // The words, options resolved; after `--` every word is an argument.
    std::vector<Word> words;
    for (bool optionsEnded = false; i < args.size(); ++i) {
        const std::string& arg = args[i];
        Word word;
        // An empty word and a lone "-" are too short to be options and count as arguments.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            word.value = arg;
            words.push_back(std::move(word));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionRule* rule = nullptr;
        if (arg[1] == '-') {
            // Without `=` the position is npos and substr takes the whole word. "--baud=9600"
            // splits into "--baud" and "9600"; "--log=" has an empty value that still counts as
            // attached, so the next word is not taken for it.
            const size_t equals = arg.find('=');
            word.name = arg.substr(0, equals);
            if (equals != std::string::npos) {
                word.value = arg.substr(equals + 1);
                word.attached = true;
            }
            for (const auto& candidate : kOptions)
                if (word.name == candidate.name) rule = &candidate;
        } else {
            for (const auto& candidate : kOptions)
                if (candidate.letter == arg[1]) rule = &candidate;
            // "-b9600" splits after the letter into "-b" and "9600".
            word.name = arg.substr(0, 2);
            if (rule && arg.size() > 2) {
                if (!rule->value) rule = nullptr;  // -qx: letters are not bundled
                word.value = arg.substr(2);
                word.attached = true;
            }
        }
        if (!rule) return fail("неизвестный параметр «" + arg + "»");
        // An option that exists but not for this command is told apart from an unknown one, with
        // the commands that take it.
        if (!(rule->commands & Bit(options.command))) return fail(BelongsElsewhere(*rule));
        word.option = rule;
        if (rule->value && !word.attached) {
            if (i + 1 == args.size()) return fail("после " + word.name + " нужно значение");
            // The next word is taken whatever it looks like, so a value may begin with a dash;
            // moving i keeps it from being resolved as an option.
            word.value = args[++i];
        } else if (!rule->value && word.attached && word.name != "--fast") {
            return fail(word.name + " не принимает значения");
        }
        words.push_back(std::move(word));
    }

    for (const Word& word : words) {
        // The rule's long name stands in for whatever was typed, so the branches below need not
        // know the short forms.
        const std::string arg = word.option ? word.option->name : word.value;
        const std::string& value = word.value;
        if (!word.option) {
            // One file at most: a second is refused because hexFile is filled, and after --data
            // the file has been named already.
            const bool takesFile = options.command == Command::Flash || options.command == Command::Run ||
                                   options.command == Command::Debug;
            if (options.command == Command::Check)
                options.programs.push_back(value);
            else if (takesFile && options.hexFile.empty() && !options.dataMemory)
                options.hexFile = value;
            else
                return fail("лишний аргумент «" + value + "»");
        } else if (arg == "--help") {
            // The command is saved before Help replaces it. Returning here skips the later checks,
            // so "flash --help" does not ask for a HEX file.
            options.helpFor = options.command;
            options.command = Command::Help;
            return ParseResult::Ok(options);
        } else if (arg == "--version") {
            options.command = Command::Version;
            return ParseResult::Ok(options);
        } else if (arg == "--device" || arg == "--port") {
            addTarget(arg == "--device" ? Target::Kind::Device : Target::Kind::Port, value);
        } else if (arg == "--simulator") {
            // For list this is a flag and not a target, since list refuses any named board below.
            if (options.command == Command::List) {
                options.simulatorListed = true;
            } else {
                addTarget(Target::Kind::Simulator, "");
            }
        } else if (arg == "--simulator-flash") {
            // Settings may come before --simulator itself, so they wait in options.target until
            // the end, where they are copied to the board named.
            options.target.simulatorFlash = value;
        } else if (arg == "--simulator-adc") {
            int channel = 0;
            double volts = 0;
            if (!ParseAdcSetting(value, channel, volts))
                return fail("--simulator-adc: нужно КАНАЛ=ВОЛЬТЫ, канал от 0 до 7");
            // Repeated options add up, one entry each, in the order given.
            options.target.simulatorAdc.emplace_back(channel, volts);
        } else if (arg == "--simulator-pin") {
            Target::Pin pin{};
            if (!ParsePinSetting(value, pin.port, pin.bit, pin.low))
                return fail("--simulator-pin: нужно Pn.b=0 или Pn.b=1, например P3.2=0");
            options.target.simulatorPins.push_back(pin);
        } else if (arg == "--simulator-ports") {
            options.target.simulatorPorts = true;
        } else if (arg == "--baud") {
            if (!ParseBaud(value, options.baudRate)) return fail("--baud: нужно целое положительное число");
        } else if (arg == "--all") {
            (options.command == Command::Flash ? options.allBoards : options.eraseAll) = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--fast") {
            // A rate comes only attached, as "--fast=230400". In "flash --fast prog.hex" the next
            // word has to stay the file, which is why the table says --fast takes no value.
            const std::string rate = word.attached ? value : std::to_string(programmer::kFastBaudRate);
            // Cleared first, so that 0 after the loop means no known rate matched. The rates are
            // compared as text, so "0115200" is refused.
            options.fastBaudRate = 0;
            for (const uint32_t known :
                 {programmer::kFastBaudRate, programmer::kFastBaudRateHigh, programmer::kFastBaudRateSlow})
                if (rate == std::to_string(known)) options.fastBaudRate = known;
            if (options.fastBaudRate == 0) return fail("--fast принимает 115200, 230400 или 57600");
        } else if (arg == "--data") {
            // Catches a file named before --data, and a second --data; the reverse order is caught
            // where plain arguments are handled, through dataMemory.
            if (!options.hexFile.empty()) return fail("flash: укажите либо FILE.hex, либо --data FILE.hex");
            options.hexFile = value;
            options.dataMemory = true;
        } else if (arg == "--trace") {
            options.traceFile = value;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--hex") {
            options.binary = true;
        } else if (arg == "--cp866") {
            options.cp866 = true;
        } else if (arg == "--reset") {
            options.resetFirst = true;
        } else if (arg == "--log" || arg == "--send-file") {
            (arg == "--log" ? options.logFile : options.sendFile) = value;
        } else if (arg == "--reconnect") {
            options.reconnect = true;
        } else if (arg == "--timestamps") {
            options.timestamps = true;
        } else if (arg == "--seconds") {
            if (!ParseSeconds(value, options.seconds))
                return fail("--seconds: нужно число секунд больше нуля и не больше " +
                            std::to_string(int(kMaxRunSeconds)));
        } else if (arg == "--input") {
            options.inputFile = value;
        } else if (arg == "--send") {
            options.sendText = value;
        } else if (arg == "--expect") {
            options.expectFile = value;
        } else if (arg == "--expect-eol") {
            if (value != "any" && value != "exact") return fail("--expect-eol: нужно any или exact");
            options.expectEolExact = value == "exact";
        } else if (arg == "--match") {
            constexpr std::pair<const char*, MatchMode> kModes[] = {{"exact", MatchMode::Exact},
                                                                    {"prefix", MatchMode::Prefix},
                                                                    {"contains", MatchMode::Contains},
                                                                    {"regex", MatchMode::Regex}};
            const auto mode =
                std::find_if(std::begin(kModes), std::end(kModes), [&](const auto& m) { return value == m.first; });
            if (mode == std::end(kModes)) return fail("--match: нужно exact, prefix, contains или regex");
            options.match = mode->second;
        } else if (arg == "--until-quiet") {
            // Parsed into a local, so the option changes only once the value has passed.
            int32_t ms = 0;
            if (!ParseBaud(value, ms)) return fail("--until-quiet: нужно целое число миллисекунд больше нуля");
            options.untilQuietMs = ms;
        } else if (arg == "--until-match") {
            options.untilMatch = true;
        } else if (arg == "--jobs") {
            int32_t jobs = 0;
            if (!ParseBaud(value, jobs) || jobs > 256) return fail("--jobs: нужно целое число от 1 до 256");
            options.jobs = jobs;
        } else if (arg == "--recursive") {
            options.recursive = true;
        } else if (arg == "--csv") {
            options.csvFile = value;
        } else if (arg == "--eol") {
            const auto end = terminal::ParseLineEnd(value);
            if (!end) return fail("--eol: нужно lf, cr, crlf или none");
            options.lineEnd = *end;
        }
    }

    // The checks from here on wait until every word has been applied, so the order on the command
    // line does not matter to them.
    if (options.command == Command::Flash && options.hexFile.empty()) return fail("flash: нужен HEX-файл");
    if (options.command == Command::Run) {
        if (options.hexFile.empty()) return fail("run: нужен HEX-файл");
        // ParseSeconds lets only positive numbers through, so 0 or less means --seconds was not
        // given.
        if (options.seconds <= 0) return fail("run: укажите --seconds N, сколько секунд модельного времени");
        if (!options.inputFile.empty() && !options.sendText.empty()) return fail("run: либо --input, либо --send");
        // all_of is true for an empty list, so having no board at all is tested separately.
        const bool onlySimulator =
            !options.targets.empty() && std::all_of(options.targets.begin(), options.targets.end(),
                                                    [](const Target& t) { return t.kind == Target::Kind::Simulator; });
        if (!onlySimulator) return fail("run работает только с виртуальной платой: укажите --simulator");
    }
    if (options.untilMatch && options.untilQuietMs > 0) return fail("либо --until-match, либо --until-quiet");
    if (options.untilMatch && options.expectFile.empty()) return fail("--until-match сравнивает с --expect FILE");
    // check returns from this block and so never meets the rules about named boards further down.
    if (options.command == Command::Check) {
        if (options.programs.empty()) return fail("check: нужна папка или файлы программ");
        if (options.expectFile.empty()) return fail("check: укажите --expect FILE, ожидаемый вывод");
        // Where run insists on --seconds, check falls back to 5.
        if (options.seconds <= 0) options.seconds = 5;
        if (!options.target.simulatorFlash.empty())
            return fail("check: у каждой программы своя временная память, --simulator-flash не указывается");
        // Every program runs on a virtual board of its own.
        return ParseResult::Ok(options);
    }
    if (options.command == Command::Debug) {
        if (options.hexFile.empty()) return fail("debug: нужен файл программы (.ihx или .hex)");
        // kOptions gives debug neither --device nor --port, so a board named here can only be the
        // virtual one.
        if (options.targets.empty()) return fail("debug: программа отлаживается на виртуальной плате: --simulator");
    }
    if (options.dataMemory && options.fastBaudRate != 0)
        return fail("--fast — только для памяти программ, не для --data");
    const size_t named = options.targets.size();
    if (options.command == Command::List && named > 0) return fail("команде list плата не указывается");
    if (options.command == Command::Doctor && named > 0) return fail("команде doctor плата не указывается");
    // With --all flash finds its boards itself, so none has to be named. For erase the same word
    // sets eraseAll instead, and a board is still needed.
    if (options.command != Command::List && options.command != Command::Doctor && named == 0 && !options.allBoards)
        return fail("нужна плата: --device SERIAL, --port PATH или --simulator");
    if (options.allBoards && named > 0) return fail("--all не сочетается с другими платами");
    // Only flash works on several boards at once.
    if (options.command != Command::Flash && named > 1)
        return fail("команде " + std::string(CommandName(options.command)) + " указывается одна плата");
    const bool simulator = std::any_of(options.targets.begin(), options.targets.end(),
                                       [](const Target& t) { return t.kind == Target::Kind::Simulator; });
    // There is one virtual board.
    if (simulator && named > 1) return fail("--simulator не сочетается с другими платами");
    // The virtual board's settings were gathered in `target`; they go with the board named.
    if (!options.target.simulatorFlash.empty() && !simulator)
        return fail("--simulator-flash указывается вместе с --simulator");
    // The copying below is done only for a virtual board, so these settings without one are
    // refused instead of being dropped unnoticed.
    const bool chipOptions =
        !options.target.simulatorAdc.empty() || !options.target.simulatorPins.empty() || options.target.simulatorPorts;
    if (chipOptions && !simulator)
        return fail("--simulator-adc, --simulator-pin и --simulator-ports указываются вместе с --simulator");
    if (named > 0) {
        // The named board keeps its kind and key and receives the settings gathered in
        // options.target. They have to be copied before options.target is overwritten, and a new
        // setting of the virtual board needs a line here or it is lost.
        Target first = options.targets.front();
        if (simulator) {
            first.simulatorFlash = options.target.simulatorFlash;
            first.simulatorAdc = options.target.simulatorAdc;
            first.simulatorPins = options.target.simulatorPins;
            first.simulatorPorts = options.target.simulatorPorts;
        }
        // Both places get the same board, so code reading `targets` and code reading `target`
        // agree.
        options.targets.front() = first;
        options.target = first;
    }
    return ParseResult::Ok(options);
}

}  // namespace korvel::cli
