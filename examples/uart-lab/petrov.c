/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A student's UART lab at the wrong speed: timer 3's divider DIV is 2 where
 * 9600 bit/s at 2.097152 MHz needs 3, so it sends at 19200 bit/s. */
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
    T3CON = 0x82;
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
