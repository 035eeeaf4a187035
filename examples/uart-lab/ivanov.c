/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A student's UART lab, done right: 9600 bit/s from timer 3 at the reset
 * core clock (2.097152 MHz), TI set so that the first byte goes at once. */
#include <ADuC84x.h>

static void put(char c)
{
    while (!TI)
        ;
    TI = 0;
    SBUF = c;
}

static void print(const char *s)
{
    while (*s)
        put(*s++);
}

void main(void)
{
    unsigned char i;
    T3FD = 0x2D;
    T3CON = 0x83;
    SCON = 0x52;
    print("UART lab\r\n");
    for (i = 1; i <= 3; ++i) {
        print("line ");
        put('0' + i);
        print("\r\n");
    }
    while (1)
        ;
}
