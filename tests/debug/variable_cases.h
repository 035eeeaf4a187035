// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What print and set var answer over tests/fixtures/debug/variables.c,
// stopped at its line "stop here" in sum(&pt, 2): the one table the
// console's and the panel's tests both go through.

namespace korvel::variable_cases {

inline constexpr char kVariablesStop[] = "stop here";
inline constexpr int kVariablesStopLine = 66;

struct PrintCase {
    char format;  // 0, or print/F's letter
    const char* expression;
    const char* value;
};

// Every kind of variable, and expressions over them.
inline constexpr PrintCase kPrints[] = {
    {0, "counter", "7"},
    {0, "negative", "-5"},
    {0, "line", "{10, -20, 30, -40}"},
    {0, "m", "{{0, 1, 2}, {10, 11, 12}}"},
    {0, "m[1][0]", "10"},
    {0, "pt", "{x = 1, y = -6}"},
    {0, "pt.y", "-6"},
    {0, "u", "{whole = 4660, bytes = {52, 18}}"},
    {0, "name", "\"hi\\000\\000\\000\\000\\000\""},
    {0, "longname", "{0 <repeats 16 times>}"},
    {0, "rec", "{tag = 65, at = {x = 3, y = 4}, big = 100000, ratio = 1.5, flags = {0, 9, 0}}"},
    {0, "rec.at.y", "4"},
    {0, "ready", "0"},
    {0, "flag", "1"},
    {0, "big_x", "65000"},
    {0, "xpt", "{x = 11, y = 12}"},
    {0, "ibuf", "{5, 0, 7}"},
    {0, "table", "{1, 2, 3, 4}"},
    {0, "pbyte", "90"},
    {0, "gp", "(struct point *) iram:0x0031 <pt>"},
    {0, "gp->y", "-6"},
    {0, "*gp", "{x = 1, y = -6}"},
    {0, "xp", "(struct point *) xram:0x0004 <xpt>"},
    {0, "xp->y", "12"},
    {0, "ip", "(unsigned char *) iram:0x0008 <ibuf>"},
    {0, "ip[2]", "7"},
    {0, "cp", "(unsigned char *) code:0x01D7 <table>"},
    {0, "cp[3]", "4"},
    {0, "text", "iram:0x0037 <name> \"hi\""},
    {0, "dp", "(struct point *) iram:0x0050 <rec+1>"},
    {0, "dp->x", "3"},
    {0, "&pt", "(struct point *) iram:0x0031 <pt>"},
    {0, "&m[1][0]", "(unsigned char *) iram:0x002E <m+3>"},
    // The function's locals and arguments.
    {0, "local", "{x = 3, y = -6}"},
    {0, "cells", "{3, -6}"},
    {0, "k", "2"},
    // SFRs and their bits: the program's names, then the datasheet's.
    {0, "TI", "0"},
    {0, "P3_2", "1"},
    {0, "P3.2", "1"},
    {0, "ADCCON2", "0"},
    {0, "CFG842", "1"},
    // Expressions.
    {0, "counter + 1 * 3", "10"},
    {0, "pt.x - pt.y * 2", "13"},
    {0, "pt.x < pt.y", "0"},
    {0, "counter == 7", "1"},
    {0, "line[1] / 3", "-6"},
    {0, "rec.ratio * 2", "3"},
    {0, "*(ip + 2)", "7"},
    {0, "'A' + 1", "66"},
    // Formats.
    {'x', "pt", "{x = 0x1, y = 0xfffa}"},
    {'x', "negative", "0xfb"},
    {'t', "counter", "111"},
    {'c', "rec.tag", "65 'A'"},
    {'d', "name", "{104, 105, 0, 0, 0, 0, 0, 0}"},
    {'x', "big_x", "0xfde8"},
};

struct AssignCase {
    const char* assignment;  // after set var
    const char* expression;  // printed afterwards
    const char* value;
};

inline constexpr AssignCase kAssignments[] = {
    {"pt.x = 42", "pt", "{x = 42, y = -6}"},
    {"m[1][2] = 99", "m", "{{0, 1, 2}, {10, 11, 99}}"},
    {"flag = 0", "flag", "0"},
    {"ready = 5", "ready", "1"},
    {"TI = 1", "SCON", "2"},
    {"rec.ratio = 2.25", "rec.ratio", "2.25"},
    {"rec.big = -70000", "rec.big", "-70000"},
    {"u.whole = 0xABCD", "u.bytes", "{205, 171}"},
    {"name[0] = 'H'", "text", "iram:0x0037 <name> \"Hi\""},
    {"gp = &xpt", "*gp", "{x = 11, y = 12}"},
    {"*ip = 200", "ibuf", "{200, 0, 7}"},
    {"xp->x = -1", "xpt", "{x = -1, y = 12}"},
    {"big_x = big_x + 1", "big_x", "65001"},
    {"pbyte = 7", "pbyte", "7"},
    {"local.y = counter", "local", "{x = 3, y = 7}"},
    {"k = 9", "k", "9"},
    {"R7 = 0x10", "R7", "16"},
};

}  // namespace korvel::variable_cases
