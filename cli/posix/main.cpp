// SPDX-License-Identifier: GPL-3.0-or-later
// korvel-cli: the command-line flasher.
#include <QCoreApplication>

#include <csignal>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
    // A file that outgrows the user's size limit fails its write, which is
    // reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The serial ports' notifiers need an application object on this thread.
    QCoreApplication application(argc, argv);
    return korvel::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
