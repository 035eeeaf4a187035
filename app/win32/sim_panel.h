// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual board's panel: a window of its own beside the main one. The four
// ports as rows of LEDs with a check box under each pin that holds it low, a
// trackbar and the volts for each ADC input, the DAC outputs, the PWM duties,
// the time interval counter, the core clock, the supply-low switch, the SPI
// input byte and the list of what the board does not model. It reads the board
// 25 times a second.
#include <windows.h>

#include <array>
#include <memory>

#include "app/win32/tool_window.h"
#include "sim/backend/sim_controls.h"

namespace korvel::app::win32 {

class SimPanel {
public:
    static constexpr int kRefreshMs = 40;

    SimPanel(std::shared_ptr<sim::SimControls> controls, HWND owner);
    ~SimPanel();
    SimPanel(const SimPanel&) = delete;
    SimPanel& operator=(const SimPanel&) = delete;

    HWND Handle() const { return hwnd_; }
    // Shows it and brings it to the front.
    void Show();
    // Reads the board and shows what it read; the timer calls it.
    void Refresh();

    // For tests: a pin's switch, an ADC trackbar, whether a pin's LED is lit.
    HWND Switch(int port, int bit) const { return switches_[port][bit]; }
    HWND Slider(int channel) const { return sliders_[channel]; }
    HWND SupplySwitch() const { return supply_; }
    HWND SpiEdit() const { return spi_; }
    bool Lit(int port, int bit) const { return (lit_[port] >> bit) & 1; }

private:
    template <typename T>
    friend LRESULT CALLBACK ObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Makes the controls; the client size they need.
    SIZE Build();
    int TextWidth(const wchar_t* text) const;
    void PaintLeds(HDC dc);
    void SetAdc(int channel, double volts);
    void OnCommand(int id, int code, HWND control);

    std::shared_ptr<sim::SimControls> controls_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    std::array<std::array<HWND, 8>, 4> switches_{};
    std::array<HWND, 8> sliders_{};
    std::array<HWND, 8> volts_{};
    std::array<HWND, 2> dacs_{};
    std::array<HWND, 2> pwms_{};
    HWND tic_ = nullptr;
    HWND clock_ = nullptr;
    HWND supply_ = nullptr;
    HWND spi_ = nullptr;
    HWND notes_ = nullptr;
    int notesShown_ = 0;
    std::array<uint8_t, 4> lit_{};
    bool updating_ = false;
};

}  // namespace korvel::app::win32
