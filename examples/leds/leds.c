/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * Светодиоды и переключатели (порты ввода-вывода).
 *
 * Светодиоды порта P2 показывают переключатели порта P1: замкнутый
 * переключатель прижимает свой вывод к земле, вывод читается как 0, и на
 * выводе P2 с тем же номером программа ставит 1 - светодиод горит. По
 * светодиодам порта P0 бежит огонёк. Каждое изменение переключателей
 * программа сообщает в терминал строкой "P1 = XX" (шестнадцатеричное
 * значение порта). На панели виртуального стенда светодиод горит, когда на
 * выводе высокий уровень (1).
 *
 * На виртуальном стенде: "Подключение" -> "Панель виртуального стенда...",
 * переключатели P1.0-P1.7. Из командной строки:
 *   korvel-cli monitor --simulator --simulator-pin P1.0=0 --simulator-ports
 * Сборка в Linux и в cmd Windows (SDCC): sdcc -mmcs51 --code-size 0xF800 leds.c && packihx leds.ihx > leds.hex
 */
#include <ADuC84x.h>

static void send(char c)
{
    while (!TI) /* ждём, пока уйдёт предыдущий байт */
        ;
    TI = 0;
    SBUF = c;
}

static void send_hex(unsigned char v)
{
    static const char digits[] = "0123456789ABCDEF";
    send(digits[v >> 4]);
    send(digits[v & 15]);
}

void main(void)
{
    unsigned char last = 0;
    unsigned char light = 0x01;
    unsigned int pause = 0;

    /* UART: 9600 бит/с от таймера 3 при частоте ядра 2,097152 МГц. */
    SCON = 0x52;
    T3FD = 0x2D;
    T3CON = 0x83;

    for (;;) {
        unsigned char now = P1; /* читаем переключатели */
        P2 = ~now;              /* замкнутый (0) - светодиод горит (1) */
        if (now != last) {
            last = now;
            send('P'); send('1'); send(' '); send('='); send(' ');
            send_hex(now);
            send('\r'); send('\n');
        }
        if (++pause == 22700) { /* примерно четыре шага в секунду */
            pause = 0;
            light = (light << 1) | (light >> 7); /* сдвиг по кругу */
            P0 = light;
        }
    }
}
