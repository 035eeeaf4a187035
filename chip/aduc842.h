// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ADuC842's figures that more than one layer needs (the HEX file's
// limits, the virtual board's flash and processor, the panels' ranges), as the
// ADuC841/ADuC842/ADuC843 datasheet gives them.
#include <cstdint>

namespace korvel::chip {

inline constexpr uint32_t kProgramFlashSize = 0xF800;  // 62 kB of program Flash/EE
inline constexpr uint32_t kDataFlashSize = 0x1000;     // 4 kB of data Flash/EE
inline constexpr uint32_t kXramSize = 0x800;           // 2 kB of on-chip XRAM
// The internal reference, volts: the ADC's full scale and the DACs' range.
inline constexpr double kVref = 2.5;

}  // namespace korvel::chip
