// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/sim_panel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/qt/qt_text.h"

namespace korvel::app {

namespace {

constexpr double kMaxVolts = 2.5;   // the converter's reference: full scale
constexpr int kSliderSteps = 2500;  // millivolts

QString LedStyle(bool high) {
    return high ? QStringLiteral("background:#e03030;border-radius:7px;border:1px solid #600;")
                : QStringLiteral("background:#402020;border-radius:7px;border:1px solid #200;");
}

}  // namespace

SimPanel::SimPanel(std::shared_ptr<device::SimControls> controls, QWidget* owner)
    : QWidget(owner, Qt::Window), controls_(std::move(controls)) {
    setObjectName(QStringLiteral("SimPanel"));
    setWindowTitle(QStringLiteral("Панель виртуального стенда"));
    auto* layout = new QVBoxLayout(this);

    auto* ports = new QGroupBox(QStringLiteral("Порты (горит: высокий уровень; флажок: вывод замкнут на землю)"), this);
    auto* portGrid = new QGridLayout(ports);
    for (int bit = 0; bit < 8; ++bit)
        portGrid->addWidget(new QLabel(QString::number(7 - bit), ports), 0, bit + 1, Qt::AlignCenter);
    for (int port = 0; port < 4; ++port) {
        portGrid->addWidget(new QLabel(QStringLiteral("P%1").arg(port), ports), 1 + 2 * port, 0);
        for (int bit = 0; bit < 8; ++bit) {
            const int column = 8 - bit;  // bit 7 on the left
            auto* led = new QLabel(ports);
            led->setFixedSize(14, 14);
            led->setStyleSheet(LedStyle(true));
            led->setToolTip(QStringLiteral("P%1.%2").arg(port).arg(bit));
            leds_[port][bit] = led;
            portGrid->addWidget(led, 1 + 2 * port, column, Qt::AlignCenter);
            auto* sw = new QCheckBox(ports);
            sw->setToolTip(QStringLiteral("P%1.%2 на землю").arg(port).arg(bit));
            switches_[port][bit] = sw;
            portGrid->addWidget(sw, 2 + 2 * port, column, Qt::AlignCenter);
            connect(sw, &QCheckBox::toggled, this, [this, port, bit](bool low) {
                controls_->SetPinLow(port, bit, low);
                Refresh();
            });
        }
    }
    layout->addWidget(ports);

    auto* adc = new QGroupBox(QStringLiteral("Входы АЦП, В"), this);
    auto* adcGrid = new QGridLayout(adc);
    for (int ch = 0; ch < 8; ++ch) {
        adcGrid->addWidget(new QLabel(QStringLiteral("ADC%1").arg(ch), adc), ch, 0);
        auto* slider = new QSlider(Qt::Horizontal, adc);
        slider->setRange(0, kSliderSteps);
        sliders_[ch] = slider;
        adcGrid->addWidget(slider, ch, 1);
        auto* volts = new QDoubleSpinBox(adc);
        volts->setRange(0.0, 5.0);
        volts->setDecimals(3);
        volts->setSingleStep(0.01);
        volts_[ch] = volts;
        adcGrid->addWidget(volts, ch, 2);
        connect(slider, &QSlider::valueChanged, this,
                [this, ch](int value) { SetAdc(ch, kMaxVolts * value / kSliderSteps); });
        connect(volts, &QDoubleSpinBox::valueChanged, this, [this, ch](double value) { SetAdc(ch, value); });
    }
    layout->addWidget(adc);

    auto* outputs = new QGroupBox(QStringLiteral("Выходы"), this);
    auto* outGrid = new QGridLayout(outputs);
    for (int i = 0; i < 2; ++i) {
        dacs_[i] = new QLabel(outputs);
        pwms_[i] = new QLabel(outputs);
        outGrid->addWidget(dacs_[i], 0, i);
        outGrid->addWidget(pwms_[i], 1, i);
    }
    auto* supply = new QCheckBox(QStringLiteral("Питание ниже порога монитора"), outputs);
    outGrid->addWidget(supply, 3, 0, 1, 2);
    connect(supply, &QCheckBox::toggled, this, [this](bool low) { controls_->SetSupplyLow(low); });
    auto* spi = new QSpinBox(outputs);
    spi->setRange(0, 255);
    spi->setDisplayIntegerBase(16);
    spi->setPrefix(QStringLiteral("0x"));
    const device::SimPanelState held = controls_->State();
    spi->setValue(held.spiInput);
    supply->setChecked(held.supplyLow);
    outGrid->addWidget(new QLabel(QStringLiteral("SPI: принимаемый байт"), outputs), 4, 0);
    outGrid->addWidget(spi, 4, 1);
    connect(spi, &QSpinBox::valueChanged, this,
            [this](int value) { controls_->SetSpiInput(static_cast<uint8_t>(value)); });
    tic_ = new QLabel(outputs);
    clock_ = new QLabel(outputs);
    outGrid->addWidget(tic_, 2, 0);
    outGrid->addWidget(clock_, 2, 1);
    layout->addWidget(outputs);

    notes_ = new QListWidget(this);
    notes_->setMaximumHeight(70);
    layout->addWidget(new QLabel(QStringLiteral("Не моделируется:"), this));
    layout->addWidget(notes_);

    const device::SimPanelState state = controls_->State();
    for (int ch = 0; ch < 8; ++ch) {
        const QSignalBlocker a(sliders_[ch]), b(volts_[ch]);
        volts_[ch]->setValue(state.adcVolts[ch]);
        sliders_[ch]->setValue(
            static_cast<int>(std::lround(std::min(state.adcVolts[ch], kMaxVolts) / kMaxVolts * kSliderSteps)));
    }
    for (int port = 0; port < 4; ++port)
        for (int bit = 0; bit < 8; ++bit) {
            const QSignalBlocker block(switches_[port][bit]);
            switches_[port][bit]->setChecked(state.pulledLow[port] & (1u << bit));
        }

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &SimPanel::Refresh);
    timer_->start(kRefreshMs);
    Refresh();
}

void SimPanel::SetAdc(int channel, double volts) {
    controls_->SetAdcVolts(channel, volts);
    const QSignalBlocker a(sliders_[channel]), b(volts_[channel]);
    sliders_[channel]->setValue(
        static_cast<int>(std::lround(std::clamp(volts, 0.0, kMaxVolts) / kMaxVolts * kSliderSteps)));
    volts_[channel]->setValue(volts);
}

void SimPanel::Refresh() {
    const device::SimPanelState s = controls_->State();
    for (int port = 0; port < 4; ++port)
        for (int bit = 0; bit < 8; ++bit) {
            const bool high = s.running ? (s.pins[port] >> bit) & 1 : false;
            QLabel* led = leds_[port][bit];
            const QString style = LedStyle(high);
            if (led->styleSheet() != style) led->setStyleSheet(style);
            led->setProperty("lit", high);
        }
    for (int i = 0; i < 2; ++i) {
        dacs_[i]->setText(QStringLiteral("DAC%1: %2 В").arg(i).arg(s.dacVolts[i], 0, 'f', 3));
        pwms_[i]->setText(s.pwmDuty[i] < 0 ? QStringLiteral("PWM%1: выкл.").arg(i)
                                           : QStringLiteral("PWM%1: %2 %").arg(i).arg(100.0 * s.pwmDuty[i], 0, 'f', 1));
    }
    tic_->setText(QStringLiteral("Счётчик интервалов: %1:%2:%3 + %4/128")
                      .arg(s.hour, 2, 10, QLatin1Char('0'))
                      .arg(s.minute, 2, 10, QLatin1Char('0'))
                      .arg(s.second, 2, 10, QLatin1Char('0'))
                      .arg(s.hundredths));
    clock_->setText(s.running ? QStringLiteral("Частота ядра: %1 МГц").arg(s.coreClockHz / 1e6, 0, 'f', 6)
                              : QStringLiteral("Программа не выполняется"));
    while (notes_->count() < static_cast<int>(s.notModelled.size()))
        notes_->addItem(ToQString(s.notModelled[static_cast<size_t>(notes_->count())]));
}

}  // namespace korvel::app
