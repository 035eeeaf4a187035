/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * Счётчик интервалов времени (TIC): часы.
 *
 * Счётчик интервалов считает от часового кварца 32,768 кГц независимо от
 * частоты ядра. Раз в секунду он вызывает прерывание, и программа пишет в
 * терминал время с начала работы в виде "00:00:01", а светодиод P0.0
 * мигает. Время видно и на панели виртуального стенда.
 * Сборка в Linux и в cmd Windows (SDCC): sdcc -mmcs51 --code-size 0xF800 timer.c && packihx timer.ihx > timer.hex
 */
#include <ADuC84x.h>

volatile __bit tick; /* взводится прерыванием, сбрасывается в main */

/* Прерывание счётчика интервалов (вектор 0053h, номер 10). */
void tic_interrupt(void) __interrupt(10)
{
    TIMECON &= ~TII; /* флаг прерывания сбрасывает программа */
    tick = 1;
}

static void send(char c)
{
    while (!TI) /* ждём, пока уйдёт предыдущий байт */
        ;
    TI = 0;
    SBUF = c;
}

/* Два десятичных знака. */
static void send_two(unsigned char v)
{
    send('0' + v / 10);
    send('0' + v % 10);
}

void main(void)
{
    /* UART: 9600 бит/с от таймера 3 при частоте ядра 2,097152 МГц. */
    SCON = 0x52;
    T3FD = 0x2D;
    T3CON = 0x83;

    INTVAL = 1;      /* интервал: 1 единица, */
    TIMECON = 0x13;  /* единица - секунда; интервалы и счёт включены */
    IEIP2 |= ETI;    /* прерывание счётчика разрешено */
    EA = 1;

    for (;;) {
        if (tick) {
            tick = 0;
            P0 ^= 0x01; /* мигаем светодиодом P0.0 */
            send_two(HOUR);
            send(':');
            send_two(MIN);
            send(':');
            send_two(SEC);
            send('\r');
            send('\n');
        }
    }
}
