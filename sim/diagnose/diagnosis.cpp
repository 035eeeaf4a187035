// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/diagnose/diagnosis.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "sim/cpu/aduc842_cpu.h"
#include "sim/cpu/aduc842_sfr.h"
#include "sim/debug/debug_info.h"
#include "sim/debug/disassembler.h"
#include "text/format.h"

namespace korvel::sim {
namespace {

std::string Finding(const std::string& text) { return kFindingPrefix + text; }

// The speed a teacher has in mind when the timer gives one close to it.
std::string Rate(double bitRate) {
    static constexpr int kStandard[] = {300,   600,   1200,  2400,  4800,   9600,  14400,
                                        19200, 28800, 38400, 57600, 115200, 230400};
    const long rounded = std::lround(bitRate);
    std::string text = std::to_string(rounded) + " бит/с";
    for (const int standard : kStandard)
        if (standard != rounded && bitRatesCompatible(bitRate, standard))
            return text + " (≈ " + std::to_string(standard) + ")";
    return text;
}

// The registers that make the transmitter's bit rate, as the datasheet names them.
std::string BaudSource(Aduc842Cpu& cpu) {
    const uint8_t scon = cpu.sfr(sfr::SCON);
    const int smod = (cpu.sfr(sfr::PCON) & sfr::SMOD) ? 1 : 0;
    if ((scon >> 6) == 2) return text::Format("режим 2, SCON = 0x%02X, SMOD = %d", scon, smod);
    const uint8_t t3con = cpu.sfr(sfr::T3CON);
    if (t3con & sfr::T3BAUDEN)
        return text::Format("таймер 3: T3CON = 0x%02X, T3FD = 0x%02X", t3con, cpu.sfr(sfr::T3FD));
    const uint8_t t2con = cpu.sfr(sfr::T2CON);
    if (t2con & sfr::TCLK)
        return text::Format("таймер 2: T2CON = 0x%02X, RCAP2H = 0x%02X, RCAP2L = 0x%02X", t2con, cpu.sfr(sfr::RCAP2H),
                            cpu.sfr(sfr::RCAP2L));
    return text::Format("таймер 1: TMOD = 0x%02X, TH1 = 0x%02X, SMOD = %d", cpu.sfr(sfr::TMOD), cpu.sfr(sfr::TH1),
                        smod);
}

// The transmitter was written but its bit rate is zero: which clock stands.
std::string StoppedSource(Aduc842Cpu& cpu) {
    const uint8_t t2con = cpu.sfr(sfr::T2CON);
    if (t2con & sfr::TCLK)
        return text::Format("источник скорости UART не запущен: таймер 2 стоит (T2CON = 0x%02X, TR2 = 0).", t2con);
    const uint8_t tcon = cpu.sfr(sfr::TCON);
    const uint8_t tmod = cpu.sfr(sfr::TMOD);
    if (!(tcon & sfr::TR1))
        return text::Format(
            "источник скорости UART не запущен: таймер 1 стоит (TCON = 0x%02X, TR1 = 0; TMOD = 0x%02X; "
            "таймер 3 выключен: T3CON = 0x%02X).",
            tcon, tmod, cpu.sfr(sfr::T3CON));
    return text::Format("источник скорости UART не запущен: таймер 1 в режиме 3 (TMOD = 0x%02X) не даёт скорости.",
                        tmod);
}

struct HotSpot {
    uint16_t pc = 0;
    double share = 0;  // of the window's time
};

// Where the PC spent most of the last simulated second.
std::optional<HotSpot> HotSpotOfLastSecond(const Aduc842Cpu& cpu) {
    double end = -1;
    cpu.forEachPcSample([&](const Aduc842Cpu::PcSample& s) { end = s.at; });
    if (end < 0) return std::nullopt;
    std::map<uint16_t, double> time;
    double total = 0;
    cpu.forEachPcSample([&](const Aduc842Cpu::PcSample& s) {
        if (s.at <= end - 1.0) return;
        time[s.pc] += s.weight;
        total += s.weight;
    });
    if (!(total > 0)) return std::nullopt;
    HotSpot hot;
    double best = -1;
    for (const auto& [pc, seconds] : time)
        if (seconds > best) {
            best = seconds;
            hot.pc = pc;
        }
    hot.share = best / total;
    return hot;
}

constexpr uint8_t kJbc = 0x10, kJb = 0x20, kJnb = 0x30, kSjmp = 0x80, kLjmp = 0x02;

bool TestsBit(uint8_t op) { return op == kJb || op == kJnb || op == kJbc; }

// Where a jump at `at` goes, when it is one that can close a loop.
std::optional<uint16_t> JumpTarget(const Aduc842Cpu& cpu, uint16_t at) {
    const uint8_t op = cpu.code(at);
    const auto byte = [&](int i) { return cpu.code(static_cast<uint16_t>(at + i)); };
    if (TestsBit(op)) return static_cast<uint16_t>(at + 3 + static_cast<int8_t>(byte(2)));
    if (op == kSjmp) return static_cast<uint16_t>(at + 2 + static_cast<int8_t>(byte(1)));
    if (op == kLjmp) return static_cast<uint16_t>(byte(1) << 8 | byte(2));
    if ((op & 0x1F) == 0x01) return static_cast<uint16_t>(((at + 2) & 0xF800) | (op & 0xE0) << 3 | byte(1));  // AJMP
    return std::nullopt;
}

// The bit a small loop through `pc` polls: the loop is closed by the first
// jump at or after pc that goes back to pc or before it, and every bit test
// between its start and that jump (JB, JNB, JBC) tests the same bit.
std::optional<uint8_t> PolledBit(const Aduc842Cpu& cpu, uint16_t pc) {
    constexpr int kMaxLoop = 32;  // bytes: a polling loop is a few instructions
    uint16_t at = pc;
    std::optional<uint16_t> start;
    uint16_t end = pc;
    for (int i = 0; i < 8 && !start; ++i) {
        const uint8_t op = cpu.code(at);
        const auto target = JumpTarget(cpu, at);
        if (target && *target <= pc && *target + kMaxLoop >= pc) {
            start = target;
            end = at;
            break;
        }
        // An unconditional jump elsewhere, a call or a return: no small loop.
        if (op == kLjmp || op == kSjmp || (op & 0x0F) == 0x01 || op == 0x12 || op == 0x22 || op == 0x32 || op == 0x73)
            return std::nullopt;
        at = static_cast<uint16_t>(at + debug::InstructionLength(op));
    }
    if (!start) return std::nullopt;
    std::optional<uint8_t> bit;
    for (uint16_t a = *start; a <= end; a = static_cast<uint16_t>(a + debug::InstructionLength(cpu.code(a)))) {
        if (!TestsBit(cpu.code(a))) continue;
        const uint8_t tested = cpu.code(static_cast<uint16_t>(a + 1));
        if (bit && *bit != tested) return std::nullopt;
        bit = tested;
    }
    return bit;
}

// "lab.c:31 (адрес 0x0123, 98 % времени)", or by the address alone without a .cdb.
std::string Place(const HotSpot& hot, const debug::DebugInfo* info) {
    const double percent = hot.share * 100;
    if (info)
        if (const debug::LineRecord* line = info->LineAt(hot.pc))
            return text::Format("в %s:%d (адрес 0x%04X, %.0f %% времени)", line->file.c_str(), line->line, hot.pc,
                                percent);
    return text::Format("по адресу 0x%04X (%.0f %% времени)", hot.pc, percent);
}

}  // namespace

std::vector<std::string> Diagnose(Aduc842Cpu& cpu, const DiagnosisInput& input) {
    std::vector<std::string> findings;
    const Aduc842Cpu::Tally& tally = cpu.tally();
    const uint8_t scon = cpu.sfr(sfr::SCON);
    const double rate = cpu.uartBitRate();
    if (tally.sbufWrites == 0) {
        findings.push_back(Finding(text::Format(
            "передатчик UART не использовался: программа ни разу не записала SBUF (SCON = 0x%02X).", scon)));
    } else if ((scon >> 6) == 0) {
        findings.push_back(
            Finding(text::Format("UART в режиме 0 (сдвиговый регистр), а не 8N1: SCON = 0x%02X.", scon)));
    } else if (!(rate > 0)) {
        findings.push_back(Finding(StoppedSource(cpu)));
    } else if (!bitRatesCompatible(rate, input.hostBaud)) {
        findings.push_back(
            Finding(text::Format("UART передаёт на %s, а линия настроена на %u бит/с (%s, частота ядра %.0f Гц).",
                                 Rate(rate).c_str(), input.hostBaud, BaudSource(cpu).c_str(), cpu.coreClockHz())));
    }
    if (input.bytesReceived == 0 && input.whereStuck)
        if (const auto hot = HotSpotOfLastSecond(cpu)) {
            std::string text = "ничего не принято; последнюю секунду программа провела " + Place(*hot, input.info);
            if (const auto bit = PolledBit(cpu, hot->pc)) text += ", в цикле ожидания бита " + debug::BitName(*bit);
            findings.push_back(Finding(text + "."));
        }
    if (const uint64_t restarts = tally.jumpsToZero + tally.watchdogResets; restarts > 0)
        findings.push_back(Finding(
            text::Format("программа перезапускалась %llu раз (переход на адрес 0: %llu, сторожевой таймер: %llu).",
                         static_cast<unsigned long long>(restarts), static_cast<unsigned long long>(tally.jumpsToZero),
                         static_cast<unsigned long long>(tally.watchdogResets))));
    if (tally.externalReads > 0)
        findings.push_back(Finding(text::Format(
            "%llu чтений внешней шины при выключенной встроенной XRAM (CFG842 = 0x%02X, XRAMEN = 0): читается 0xFF.",
            static_cast<unsigned long long>(tally.externalReads), cpu.sfr(sfr::CFG842))));
    return findings;
}

}  // namespace korvel::sim
