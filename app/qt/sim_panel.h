// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual board's panel: a small window of its own beside the main one.
// Inputs: the switches that hold pins low, a slider and a number for each
// ADC input, the supply below the monitor's trip point, the byte a SPI
// transfer shifts in. Outputs: the four ports as rows of LEDs, the DACs, the
// PWM duties, the time interval counter and the core clock. Then the list of
// what the board does not model. It reads the board 25 times a second.
#include <QWidget>

#include <array>
#include <memory>

#include "sim/backend/sim_controls.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QSlider;
class QTimer;

namespace korvel::app {

class SimPanel final : public QWidget {
public:
    static constexpr int kRefreshMs = 40;

    SimPanel(std::shared_ptr<sim::SimControls> controls, QWidget* owner);

    // Reads the board and shows what it read; the timer calls it.
    void Refresh();

    // For tests: the LED of a pin (lit while the pin is high) and its switch,
    // an ADC input's number and slider, the counter's line and the line that
    // explains dark LEDs.
    QLabel* Led(int port, int bit) const { return leds_[port][bit]; }
    QCheckBox* Switch(int port, int bit) const { return switches_[port][bit]; }
    QDoubleSpinBox* AdcVolts(int channel) const { return volts_[channel]; }
    QSlider* AdcSlider(int channel) const { return sliders_[channel]; }
    QLabel* Counter() const { return tic_; }
    QLabel* NotRunning() const { return notRunning_; }

private:
    QWidget* MakeInputs();
    QWidget* MakeOutputs();
    void SetAdc(int channel, double volts);

    std::shared_ptr<sim::SimControls> controls_;
    std::array<std::array<QLabel*, 8>, 4> leds_{};
    std::array<std::array<QCheckBox*, 8>, 4> switches_{};
    std::array<QSlider*, 8> sliders_{};
    std::array<QDoubleSpinBox*, 8> volts_{};
    std::array<QLabel*, 2> dacs_{};
    std::array<QLabel*, 2> pwms_{};
    QLabel* tic_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* notRunning_ = nullptr;
    QListWidget* notes_ = nullptr;
    QTimer* timer_ = nullptr;
};

// Where the panel opens: beside `main` on its right, or on its left when the
// screen has no room there; `size` is the panel's own.
QPoint SimPanelPlace(const QRect& main, const QSize& size, const QRect& screen);

}  // namespace korvel::app
