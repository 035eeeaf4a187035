// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Special function register addresses and bits of the ADuC842 that the
// processor model gives a meaning to. Everything else in the SFR space is
// plain storage.
namespace korvel::sim::sfr {

inline constexpr uint8_t P0 = 0x80;
inline constexpr uint8_t SP = 0x81;
inline constexpr uint8_t DPL = 0x82;
inline constexpr uint8_t DPH = 0x83;
inline constexpr uint8_t DPP = 0x84;
inline constexpr uint8_t PCON = 0x87;
inline constexpr uint8_t TCON = 0x88;
inline constexpr uint8_t TMOD = 0x89;
inline constexpr uint8_t TL0 = 0x8A;
inline constexpr uint8_t TL1 = 0x8B;
inline constexpr uint8_t TH0 = 0x8C;
inline constexpr uint8_t TH1 = 0x8D;
inline constexpr uint8_t P1 = 0x90;
inline constexpr uint8_t SCON = 0x98;
inline constexpr uint8_t SBUF = 0x99;
inline constexpr uint8_t T3FD = 0x9D;
inline constexpr uint8_t T3CON = 0x9E;
inline constexpr uint8_t P2 = 0xA0;
inline constexpr uint8_t DPCON = 0xA7;
inline constexpr uint8_t IE = 0xA8;
inline constexpr uint8_t CFG842 = 0xAF;
inline constexpr uint8_t P3 = 0xB0;
inline constexpr uint8_t SPH = 0xB7;
inline constexpr uint8_t IP = 0xB8;
inline constexpr uint8_t WDCON = 0xC0;
inline constexpr uint8_t T2CON = 0xC8;
inline constexpr uint8_t RCAP2L = 0xCA;
inline constexpr uint8_t RCAP2H = 0xCB;
inline constexpr uint8_t TL2 = 0xCC;
inline constexpr uint8_t TH2 = 0xCD;
inline constexpr uint8_t PSW = 0xD0;
inline constexpr uint8_t PLLCON = 0xD7;
inline constexpr uint8_t ADCCON2 = 0xD8;
inline constexpr uint8_t PSMCON = 0xDF;
inline constexpr uint8_t ACC = 0xE0;
inline constexpr uint8_t B = 0xF0;

// Time interval counter
inline constexpr uint8_t TIMECON = 0xA1;
inline constexpr uint8_t HTHSEC = 0xA2;
inline constexpr uint8_t SEC = 0xA3;
inline constexpr uint8_t MIN = 0xA4;
inline constexpr uint8_t HOUR = 0xA5;
inline constexpr uint8_t INTVAL = 0xA6;
inline constexpr uint8_t IEIP2 = 0xA9;

// ADC
inline constexpr uint8_t ADCDATAL = 0xD9;
inline constexpr uint8_t ADCDATAH = 0xDA;
inline constexpr uint8_t ADCCON1 = 0xEF;
inline constexpr uint8_t ADCCON3 = 0xF5;

// Data Flash/EE
inline constexpr uint8_t ECON = 0xB9;
inline constexpr uint8_t EDATA1 = 0xBC;
inline constexpr uint8_t EDATA2 = 0xBD;
inline constexpr uint8_t EDATA3 = 0xBE;
inline constexpr uint8_t EDATA4 = 0xBF;
inline constexpr uint8_t EADRL = 0xC6;
inline constexpr uint8_t EADRH = 0xC7;

// SPI, I2C
inline constexpr uint8_t SPIDAT = 0xF7;
inline constexpr uint8_t SPICON = 0xF8;
inline constexpr uint8_t I2CDAT = 0x9A;
inline constexpr uint8_t I2CADD = 0x9B;
inline constexpr uint8_t I2CCON = 0xE8;

// DAC, PWM
inline constexpr uint8_t DAC0L = 0xF9;
inline constexpr uint8_t DAC0H = 0xFA;
inline constexpr uint8_t DAC1L = 0xFB;
inline constexpr uint8_t DAC1H = 0xFC;
inline constexpr uint8_t DACCON = 0xFD;
inline constexpr uint8_t PWMCON = 0xAE;
inline constexpr uint8_t PWM0L = 0xB1;
inline constexpr uint8_t PWM0H = 0xB2;
inline constexpr uint8_t PWM1L = 0xB3;
inline constexpr uint8_t PWM1H = 0xB4;

// PSW
inline constexpr uint8_t CY = 0x80;
inline constexpr uint8_t AC = 0x40;
inline constexpr uint8_t F0 = 0x20;
inline constexpr uint8_t RS = 0x18;
inline constexpr uint8_t OV = 0x04;
inline constexpr uint8_t PARITY = 0x01;

// TCON
inline constexpr uint8_t TF1 = 0x80;
inline constexpr uint8_t TR1 = 0x40;
inline constexpr uint8_t TF0 = 0x20;
inline constexpr uint8_t TR0 = 0x10;
inline constexpr uint8_t IE1 = 0x08;
inline constexpr uint8_t IT1 = 0x04;
inline constexpr uint8_t IE0 = 0x02;
inline constexpr uint8_t IT0 = 0x01;

// SCON
inline constexpr uint8_t REN = 0x10;
inline constexpr uint8_t TI = 0x02;
inline constexpr uint8_t RI = 0x01;

// PCON
inline constexpr uint8_t SMOD = 0x80;
inline constexpr uint8_t PD = 0x02;
inline constexpr uint8_t IDL = 0x01;

// IE
inline constexpr uint8_t EA = 0x80;
inline constexpr uint8_t EADC = 0x40;
inline constexpr uint8_t ET2 = 0x20;
inline constexpr uint8_t ES = 0x10;
inline constexpr uint8_t ET1 = 0x08;
inline constexpr uint8_t EX1 = 0x04;
inline constexpr uint8_t ET0 = 0x02;
inline constexpr uint8_t EX0 = 0x01;

// T2CON
inline constexpr uint8_t TF2 = 0x80;
inline constexpr uint8_t EXF2 = 0x40;
inline constexpr uint8_t RCLK = 0x20;
inline constexpr uint8_t TCLK = 0x10;
inline constexpr uint8_t TR2 = 0x04;
inline constexpr uint8_t CNT2 = 0x02;
inline constexpr uint8_t CAP2 = 0x01;

// T3CON
inline constexpr uint8_t T3BAUDEN = 0x80;

// CFG842
inline constexpr uint8_t EXSP = 0x80;
inline constexpr uint8_t XRAMEN = 0x01;

// DPCON
inline constexpr uint8_t DPSEL = 0x01;

// ADCCON2
inline constexpr uint8_t ADCI = 0x80;
inline constexpr uint8_t DMA = 0x40;
inline constexpr uint8_t CCONV = 0x20;
inline constexpr uint8_t SCONV = 0x10;

// ADCCON1
inline constexpr uint8_t MD1 = 0x80;
inline constexpr uint8_t EXT_REF = 0x40;
inline constexpr uint8_t T2C = 0x02;
inline constexpr uint8_t EXC = 0x01;

// DACCON
inline constexpr uint8_t DAC_SYNC = 0x04;

// TIMECON
inline constexpr uint8_t TFH = 0x40;
inline constexpr uint8_t STI = 0x08;
inline constexpr uint8_t TII = 0x04;
inline constexpr uint8_t TIEN = 0x02;
inline constexpr uint8_t TCEN = 0x01;

// IEIP2: enables in the low bits, priorities four bits above them
inline constexpr uint8_t ESI = 0x01;
inline constexpr uint8_t EPSM = 0x02;
inline constexpr uint8_t ETI = 0x04;

// WDCON
inline constexpr uint8_t WDIR = 0x08;
inline constexpr uint8_t WDS = 0x04;
inline constexpr uint8_t WDE = 0x02;
inline constexpr uint8_t WDWR = 0x01;

// SPICON
inline constexpr uint8_t ISPI = 0x80;
inline constexpr uint8_t WCOL = 0x40;
inline constexpr uint8_t SPE = 0x20;
inline constexpr uint8_t SPIM = 0x10;

// I2CCON (master bits are driven by software)
inline constexpr uint8_t MDO = 0x80;
inline constexpr uint8_t MDE = 0x40;
inline constexpr uint8_t MCO = 0x20;
inline constexpr uint8_t MDI = 0x10;
inline constexpr uint8_t I2CM = 0x08;
inline constexpr uint8_t I2CI = 0x01;

// PSMCON
inline constexpr uint8_t CMPD = 0x40;
inline constexpr uint8_t PSMI = 0x20;
inline constexpr uint8_t PSMEN = 0x01;

}  // namespace korvel::sim::sfr
