/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * Example firmware for the ADuC842 training board: greets over the UART at
 * 9600 bit/s and then echoes every byte it receives.
 * Build on Linux and in Windows' cmd (SDCC): sdcc -mmcs51 --code-size 0xF800 hello.c && packihx hello.ihx > hello.hex
 */
#include <8051.h>

/* ADuC842 timer 3, the UART's fractional baud-rate generator. */
__sfr __at(0x9E) T3CON;
__sfr __at(0x9D) T3FD;

static void send(char c)
{
    while (!TI)
        ;
    TI = 0;
    SBUF = c;
}

static void send_text(const char *s)
{
    while (*s)
        send(*s++);
}

void main(void)
{
    /* Mode 1 (8 data bits, variable speed), receiver on, TI set so the
       first send goes at once. */
    SCON = 0x52;
    /* 9600 bit/s at the default core clock of 2.097152 MHz:
       2 * 2097152 / (2^(3-1) * (45 + 64)) = 9620 bit/s. */
    T3FD = 0x2D;
    T3CON = 0x83;

    /* "Привет" in Windows-1251, the code page the terminal shows. */
    send_text("\xCF\xF0\xE8\xE2\xE5\xF2! Korvel ADuC842 demo\r\n");
    for (;;) {
        if (RI) {
            char c = SBUF;
            RI = 0;
            send(c);
        }
    }
}
