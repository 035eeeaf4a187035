// SPDX-License-Identifier: GPL-3.0-or-later
// Only the kernel's termios header here: <termios.h> defines the same names
// with other layouts.
#include "ports/posix/line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace korvel::ports::posix {
namespace {

// The speeds with a constant of their own. A driver that predates BOTHER
// still understands these, and programs that read the settings through
// <termios.h> (stty, other terminals) see the speed they know.
struct Named {
    uint32_t speed;
    tcflag_t code;
};
constexpr Named kNamedSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t CodeOf(uint32_t speed) {
    for (const Named& named : kNamedSpeeds)
        if (named.speed == speed) return named.code;
    return BOTHER;
}

}  // namespace

int SetLineSpeed(int fd, uint32_t bitsPerSecond) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return errno;
    // The input speed follows the output speed when its own field is clear.
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= CodeOf(bitsPerSecond);
    settings.c_ospeed = bitsPerSecond;
    settings.c_ispeed = bitsPerSecond;
    return ::ioctl(fd, TCSETS2, &settings) == 0 ? 0 : errno;
}

}  // namespace korvel::ports::posix
