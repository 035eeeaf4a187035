// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual board's panel: a small window of its own beside the main one.
// The four ports as rows of LEDs with a switch under each pin that holds it
// low, a slider and a number for each ADC input, the DAC outputs, the PWM
// duties, the time interval counter, the core clock and the list of what the
// board does not model. It reads the board 25 times a second.
#include <QWidget>

#include <array>
#include <memory>

#include "device/simulator_notes.h"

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

    SimPanel(std::shared_ptr<device::SimControls> controls, QWidget* owner);

    // Reads the board and shows what it read; the timer calls it.
    void Refresh();

    // For tests: the LED of a pin (lit while the pin is high) and its switch.
    QLabel* Led(int port, int bit) const { return leds_[port][bit]; }
    QCheckBox* Switch(int port, int bit) const { return switches_[port][bit]; }
    QDoubleSpinBox* AdcVolts(int channel) const { return volts_[channel]; }

private:
    void SetAdc(int channel, double volts);

    std::shared_ptr<device::SimControls> controls_;
    std::array<std::array<QLabel*, 8>, 4> leds_{};
    std::array<std::array<QCheckBox*, 8>, 4> switches_{};
    std::array<QSlider*, 8> sliders_{};
    std::array<QDoubleSpinBox*, 8> volts_{};
    std::array<QLabel*, 2> dacs_{};
    std::array<QLabel*, 2> pwms_{};
    QLabel* tic_ = nullptr;
    QLabel* clock_ = nullptr;
    QListWidget* notes_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace korvel::app
