// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli: the command-line flasher.
#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
    // A file that outgrows the user's size limit fails its write, which is
    // reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The user's locale for the lines people read (a decimal comma in
    // Russian); what a machine reads keeps its decimal point.
    std::setlocale(LC_ALL, "");
    return korvel::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
