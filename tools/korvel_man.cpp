// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a manual page from its template: korvel_man cli|window TEMPLATE OUTPUT.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/man_page.h"

int main(int argc, char** argv) {
    const std::string which = argc == 4 ? argv[1] : "";
    if (which != "cli" && which != "window") {
        std::cerr << "usage: korvel_man cli|window TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream page;
    page << in.rdbuf();
    if (!in) {
        std::cerr << "korvel_man: cannot read " << argv[2] << "\n";
        return 1;
    }
    const std::string out =
        which == "cli" ? korvel::tools::CliManPage(page.str()) : korvel::tools::WindowManPage(page.str());
    std::ofstream file(argv[3], std::ios::binary);
    file << out;
    return file.flush() ? 0 : 1;
}
