/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * АЦП в терминал.
 *
 * Программа измеряет напряжение на входе ADC0 (вывод P1.0) и два раза в
 * секунду пишет в терминал строку вида "ADC0 = 2048 (1250 mV)": код
 * 12-разрядного АЦП (0-4095) и напряжение в милливольтах. Опорное напряжение
 * 2,5 В: код = 4096 * U / 2,5 В.
 *
 * На виртуальном стенде: "Подключение" -> "Панель виртуального стенда...",
 * вход АЦП 0. Из командной строки:
 *   korvel-cli monitor --simulator --simulator-adc 0=1.25
 * Сборка в Linux и в cmd Windows (SDCC): sdcc -mmcs51 --code-size 0xF800 adc.c && packihx adc.ihx > adc.hex
 */
#include <ADuC84x.h>

static void send(char c)
{
    while (!TI) /* ждём, пока уйдёт предыдущий байт */
        ;
    TI = 0;
    SBUF = c;
}

static void send_text(const char *s)
{
    while (*s)
        send(*s++);
}

/* Число в десятичном виде, без ведущих нулей. */
static void send_number(unsigned int v)
{
    char digits[5];
    unsigned char n = 0;
    do {
        digits[n++] = '0' + v % 10;
        v /= 10;
    } while (v != 0);
    while (n != 0)
        send(digits[--n]);
}

/* Одно преобразование канала 0; результат - 12 младших битов. */
static unsigned int convert(void)
{
    ADCCON2 = 0;  /* канал 0 */
    SCONV = 1;    /* запуск одного преобразования */
    while (!ADCI) /* ждём его конца */
        ;
    ADCI = 0;
    return ((ADCDATAH & 0x0F) << 8) | ADCDATAL; /* старшие 4 бита - номер канала */
}

void main(void)
{
    /* UART: 9600 бит/с от таймера 3 при частоте ядра 2,097152 МГц. */
    SCON = 0x52;
    T3FD = 0x2D;
    T3CON = 0x83;
    /* АЦП включён, тактовая частота ядро / 32, четыре такта выборки. */
    ADCCON1 = 0x8C;

    for (;;) {
        unsigned int code = convert();
        unsigned int millivolts = (unsigned long)code * 2500 / 4096;
        unsigned char outer;
        unsigned int inner;

        send_text("ADC0 = ");
        send_number(code);
        send_text(" (");
        send_number(millivolts);
        send_text(" mV)\r\n");
        for (outer = 0; outer < 10; ++outer) /* пауза около полусекунды */
            for (inner = 0; inner < 8500; ++inner)
                ;
    }
}
