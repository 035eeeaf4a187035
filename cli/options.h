// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of korvel-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_send.h"
#include "text/result.h"

namespace korvel::cli {

enum class Command { Help, Version, List, Flash, Erase, Reset, Monitor, Doctor };

struct Target {
    enum class Kind { None, Device, Port, Simulator } kind = Kind::None;
    std::string key;             // the serial number or the port's path
    std::string simulatorFlash;  // where the virtual board keeps its flash image
    // With no simulatorFlash: true gives the virtual board a memory of its
    // own that ends with the command (a command that loads its program
    // itself, such as run or debug, sets it); false, the user's default file.
    bool simulatorThrowaway = false;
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
    std::string hexFile;
    bool dataMemory = false;    // `flash --data FILE`: hexFile is for the data memory
    uint32_t fastBaudRate = 0;  // `flash --fast[=RATE]`
    bool eraseAll = false;      // `erase --all`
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
};

// The options, or the usage error.
using ParseResult = text::Result<Options>;

// True when a flash run programs several boards side by side (its summary is
// a table); a single named board keeps the plain run.
inline bool ManyBoards(const Options& options) { return options.allBoards || options.targets.size() > 1; }

ParseResult ParseOptions(const std::vector<std::string>& args);

// "flash" for Command::Flash; "" for Help and Version.
const char* CommandName(Command command);

// True when the raw arguments ask for JSON, so that even a usage error is an object.
bool JsonRequested(const std::vector<std::string>& args);

}  // namespace korvel::cli
