/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A student's UART lab that never prints: SCON without TI, so put() waits
 * for a TI that nothing will ever set. */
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
    SCON = 0x50;
    print("UART lab\r\n");
    for (i = 1; i <= 3; ++i) {
        print("line ");
        put('0' + i);
        print("\r\n");
    }
    while (1)
        ;
}
