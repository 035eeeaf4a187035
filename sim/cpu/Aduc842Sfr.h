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

}  // namespace korvel::sim::sfr
