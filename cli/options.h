// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of korvel-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "terminal/terminal_send.h"

namespace korvel::cli {

enum class Command { Help, Version, List, Flash, Erase, Reset, Monitor, Doctor, Run, Debug, Check };

// How the expected output is compared with what the program sent.
enum class MatchMode { Exact, Prefix, Contains, Regex };

struct Target {
    enum class Kind { None, Device, Port, Simulator } kind = Kind::None;
    std::string key;  // the serial number or the port's path
    // Where the virtual board keeps its flash image; empty: the user's own
    // file, except for run and debug, whose boards forget their memory.
    std::string simulatorFlash;
    std::vector<std::pair<int, double>> simulatorAdc;  // channel, volts
    struct Pin {
        int port, bit;
        bool low;
    };
    std::vector<Pin> simulatorPins;
    bool simulatorPorts = false;  // each port change on standard error
};

struct Options {
    Command command = Command::Help;
    Command helpFor = Command::Help;  // `korvel-cli flash --help`: the command whose help is shown
    Target target;                    // the one board of a command (the first of several)
    std::vector<Target> targets;      // every board named; flash takes several
    bool allBoards = false;           // flash --all: every FTDI bridge attached
    bool json = false;                // one JSON object per event on standard output
    std::string hexFile;              // flash's file; debug's program
    bool dataMemory = false;          // `flash --data FILE`: hexFile is for the data memory
    uint32_t fastBaudRate = 0;        // `flash --fast[=RATE]`
    bool eraseAll = false;            // `erase --all`
    int32_t baudRate = 9600;
    bool quiet = false;
    bool binary = false;
    bool cp866 = false;
    bool resetFirst = false;
    terminal::LineEnd lineEnd = terminal::LineEnd::Lf;
    bool timestamps = false;
    std::string logFile;           // monitor: where what is shown is also written
    std::string sendFile;          // monitor: sent as it is once connected
    bool reconnect = false;        // monitor: wait for a board that went away and go on
    bool simulatorListed = false;  // `list --simulator`
    std::string traceFile;         // --trace: what goes over the wire, for a bug report
    double seconds = 0;            // run: how much of the board's own time
    std::string inputFile;         // run: its bytes go to the board from the start
    std::string sendText;          // run: one line typed to the board at the start
    // run, check: the verdict
    std::string expectFile;  // --expect: what the program should send
    MatchMode match = MatchMode::Exact;
    bool expectEolExact = false;        // --expect-eol exact: CRLF, LF and CR differ
    int untilQuietMs = 0;               // --until-quiet: stop after this much silence
    bool untilMatch = false;            // stop once the expected output has arrived
    int jobs = 0;                       // check: programs at once; 0: the host's cores
    bool recursive = false;             // check: subfolders too
    std::string csvFile;                // check: the table as CSV
    std::vector<std::string> programs;  // check: folders and files
};

// The options, or the usage error.
using ParseResult = Result<Options>;

// True when a flash run programs several boards side by side (its summary is
// a table); a single named board keeps the plain run.
inline bool ManyBoards(const Options& options) { return options.allBoards || options.targets.size() > 1; }

ParseResult ParseOptions(const std::vector<std::string>& args);

// Every command, in the order of the usage.
std::vector<Command> Commands();

// The options `command` takes, long names with their letters ("-h", "--help").
std::vector<std::string> OptionNames(Command command);

// "flash" for Command::Flash; "" for Help and Version.
const char* CommandName(Command command);

// True when the raw arguments ask for JSON, so that even a usage error is an object.
bool JsonRequested(const std::vector<std::string>& args);

}  // namespace korvel::cli
