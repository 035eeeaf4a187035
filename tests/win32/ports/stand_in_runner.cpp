// SPDX-License-Identifier: GPL-3.0-or-later
// A Linux program for the Windows tests: the loader stand-in on a
// pseudo-terminal, with a link to its slave side that Wine takes for a COM
// port ($WINEPREFIX/dosdevices/comN). Prints "ready" once the link is there;
// on a line "stop" (or the end of its input) writes the image the loader
// received to a file and prints its counts: erases, write packets, bytes
// received and packets answered (one reply byte each).
//   stand_in_runner LINK IMAGE-FILE [LINE-SPEED | exclusive]
// "exclusive" holds the slave side open as a serial program holds its port
// (TIOCEXCL), so that others cannot open it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/cli/loader_stand_in.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LINK IMAGE-FILE [LINE-SPEED | exclusive]\n", argv[0]);
        return 2;
    }
    korvel::testing::LoaderStandIn loader;
    if (loader.slavePath().empty()) return 1;
    const bool exclusive = argc > 3 && std::string(argv[3]) == "exclusive";
    if (argc > 3 && !exclusive) loader.SetLineSpeed(std::atoi(argv[3]));
    const int held = exclusive ? ::open(loader.slavePath().c_str(), O_RDWR | O_NOCTTY) : -1;
    if (held >= 0) ::ioctl(held, TIOCEXCL);
    ::unlink(argv[1]);
    if (::symlink(loader.slavePath().c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    loader.Start();
    std::cout << "ready " << loader.slavePath() << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line != "stop") {}
    loader.Stop();
    if (held >= 0) ::close(held);
    ::unlink(argv[1]);
    const auto image = loader.Image();
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    std::cout << "erases " << loader.Erases() << " writes " << loader.WritePackets() << " received "
              << loader.BytesReceived() << " packets " << loader.Packets().size() << std::endl;
    return 0;
}
