/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * ЦАП: напряжение с клавиатуры.
 *
 * Наберите в терминале цифру от 0 до 9 и нажмите "Отправить": на выходе
 * DAC0 установится напряжение цифра * 0,25 В (от 0 до 2,25 В), а программа
 * ответит строкой вида "DAC0 = 1250 mV". ЦАП 12-разрядный, диапазон от 0 до
 * опорного напряжения 2,5 В: код = 4096 * U / 2,5 В.
 *
 * На виртуальном стенде напряжение DAC0 видно на панели ("Подключение" ->
 * "Панель виртуального стенда..."), в командной строке - с ключом
 * --simulator-ports.
 * Сборка в Linux и в cmd Windows (SDCC): sdcc -mmcs51 --code-size 0xF800 dac.c && packihx dac.ihx > dac.hex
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

/* Ожидание одного принятого байта. */
static char receive(void)
{
    while (!RI)
        ;
    RI = 0;
    return SBUF;
}

void main(void)
{
    /* UART: 9600 бит/с от таймера 3 при частоте ядра 2,097152 МГц. */
    SCON = 0x52;
    T3FD = 0x2D;
    T3CON = 0x83;
    /* DAC0 включён (PD0), не сброшен (CLR0), 12 бит, диапазон 0-2,5 В,
       выход меняется сразу при записи DAC0L (SYNC). */
    DACCON = 0x0D;
    DAC0H = 0;
    DAC0L = 0;

    send_text("DAC: 0-9\r\n");
    for (;;) {
        char c = receive();
        if (c >= '0' && c <= '9') {
            unsigned char digit = c - '0';
            unsigned int code = digit * 4096u / 10; /* digit * 0,25 В */
            unsigned int millivolts = digit * 250u;
            DAC0H = code >> 8; /* сначала старший байт, */
            DAC0L = code;      /* запись младшего меняет выход */
            send_text("DAC0 = ");
            send('0' + millivolts / 1000);
            send('0' + millivolts / 100 % 10);
            send('0' + millivolts / 10 % 10);
            send('0');
            send_text(" mV\r\n");
        }
    }
}
