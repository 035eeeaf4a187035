// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/sim_panel.h"
#include "chip/aduc842.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/qt/qt_text.h"
#include "text/format.h"

namespace korvel::app {

namespace {

constexpr double kMaxVolts = chip::kVref;  // the converter's full scale
constexpr int kSliderSteps = 2500;         // millivolts

// The style names the LEDs alone: a tooltip takes its widget's style sheet,
// and would otherwise be drawn in the LED's colour.
QString LedStyle(bool high) {
    return high ? QStringLiteral("QLabel#led{background:#e03030;border-radius:7px;border:1px solid #600;}")
                : QStringLiteral("QLabel#led{background:#402020;border-radius:7px;border:1px solid #200;}");
}

// What a pin is besides its port bit.
QString PinName(int port, int bit) {
    QString name = QStringLiteral("P%1.%2").arg(port).arg(bit);
    if (port == 1) return name + QStringLiteral(" (ADC%1)").arg(bit);
    static const char* const kPort3[] = {"RxD", "TxD", "INT0", "INT1"};
    if (port == 3 && bit < 4) return name + QStringLiteral(" (%1)").arg(QLatin1String(kPort3[bit]));
    return name;
}

std::optional<double> ParseVolts(QString text) {
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double volts = text.toDouble(&ok);
    return ok ? std::optional(volts) : std::nullopt;
}

// A number of volts as the user types it: with a decimal comma or point,
// applied on Enter or when the field is left, a value above the reference
// clipped to it as the converter clips it.
class VoltsBox final : public QDoubleSpinBox {
public:
    explicit VoltsBox(QWidget* parent) : QDoubleSpinBox(parent) {
        setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        setRange(0.0, kMaxVolts);
        setDecimals(3);
        setSingleStep(0.01);
        setKeyboardTracking(false);
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }

    QValidator::State validate(QString& text, int& pos) const override {
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        const QValidator::State state = QDoubleSpinBox::validate(text, pos);
        if (state != QValidator::Invalid) return state;
        const auto volts = ParseVolts(text);
        return volts && *volts > maximum() ? QValidator::Intermediate : state;
    }
    void fixup(QString& text) const override {
        if (const auto volts = ParseVolts(text))
            text = textFromValue(std::clamp(*volts, minimum(), maximum()));
        else
            QDoubleSpinBox::fixup(text);
    }
};

int SliderPosition(double volts) {
    return static_cast<int>(std::lround(std::clamp(volts, 0.0, kMaxVolts) / kMaxVolts * kSliderSteps));
}

}  // namespace

QPoint SimPanelPlace(const QRect& main, const QSize& size, const QRect& screen) {
    constexpr int kGap = 8;
    const int top = std::clamp(main.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    if (main.right() + kGap + size.width() <= screen.right() + 1) return {main.right() + 1 + kGap, top};
    if (main.left() - kGap - size.width() >= screen.left()) return {main.left() - kGap - size.width(), top};
    return {std::max(screen.left(), screen.right() + 1 - size.width()), top};
}

SimPanel::SimPanel(std::shared_ptr<sim::SimControls> controls, QWidget* owner)
    : QWidget(owner, Qt::Window), controls_(std::move(controls)) {
    setObjectName(QStringLiteral("SimPanel"));
    setWindowTitle(QStringLiteral("Панель виртуального стенда"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeInputs());
    layout->addWidget(MakeOutputs());
    notes_ = new QListWidget(this);
    notes_->setMaximumHeight(70);
    layout->addWidget(new QLabel(QStringLiteral("Не моделируется:"), this));
    layout->addWidget(notes_);

    const sim::SimPanelState state = controls_->State();
    for (int ch = 0; ch < 8; ++ch) {
        const QSignalBlocker a(sliders_[ch]), b(volts_[ch]);
        volts_[ch]->setValue(state.adcVolts[ch]);
        sliders_[ch]->setValue(SliderPosition(state.adcVolts[ch]));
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

QWidget* SimPanel::MakeInputs() {
    auto* inputs = new QGroupBox(QStringLiteral("Входы"), this);
    auto* grid = new QGridLayout(inputs);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Выводы, замкнутые на землю (флажок):"), inputs), row++, 0, 1, 9);
    for (int bit = 0; bit < 8; ++bit)
        grid->addWidget(new QLabel(QString::number(7 - bit), inputs), row, bit + 1, Qt::AlignCenter);
    ++row;
    for (int port = 0; port < 4; ++port, ++row) {
        grid->addWidget(new QLabel(QStringLiteral("P%1").arg(port), inputs), row, 0);
        for (int bit = 0; bit < 8; ++bit) {
            auto* sw = new QCheckBox(inputs);
            sw->setToolTip(PinName(port, bit) + QStringLiteral(" на землю"));
            switches_[port][bit] = sw;
            grid->addWidget(sw, row, 8 - bit, Qt::AlignCenter);  // bit 7 on the left
            connect(sw, &QCheckBox::toggled, this, [this, port, bit](bool low) {
                controls_->SetPinLow(port, bit, low);
                Refresh();
            });
        }
    }
    auto* legend =
        new QLabel(QStringLiteral("P1.0–P1.7 = ADC0–ADC7, P3.0/P3.1 = RxD/TxD, P3.2/P3.3 = INT0/INT1"), inputs);
    grid->addWidget(legend, row++, 0, 1, 9);

    auto* adc = new QGridLayout;
    for (int ch = 0; ch < 8; ++ch) {
        adc->addWidget(new QLabel(QStringLiteral("ADC%1 (P1.%1)").arg(ch), inputs), ch, 0);
        auto* slider = new QSlider(Qt::Horizontal, inputs);
        slider->setRange(0, kSliderSteps);
        sliders_[ch] = slider;
        adc->addWidget(slider, ch, 1);
        auto* volts = new VoltsBox(inputs);
        volts_[ch] = volts;
        adc->addWidget(volts, ch, 2);
        adc->addWidget(new QLabel(QStringLiteral("В (0–2,5 В)"), inputs), ch, 3);
        connect(slider, &QSlider::valueChanged, this,
                [this, ch](int value) { SetAdc(ch, kMaxVolts * value / kSliderSteps); });
        connect(volts, &QDoubleSpinBox::valueChanged, this, [this, ch](double value) { SetAdc(ch, value); });
    }
    grid->addLayout(adc, row++, 0, 1, 9);

    const sim::SimPanelState held = controls_->State();
    auto* supply = new QCheckBox(QStringLiteral("Питание ниже порога монитора"), inputs);
    supply->setChecked(held.supplyLow);
    grid->addWidget(supply, row++, 0, 1, 9);
    connect(supply, &QCheckBox::toggled, this, [this](bool low) { controls_->SetSupplyLow(low); });
    auto* spi = new QSpinBox(inputs);
    spi->setRange(0, 255);
    spi->setDisplayIntegerBase(16);
    spi->setPrefix(QStringLiteral("0x"));
    spi->setValue(held.spiInput);
    grid->addWidget(new QLabel(QStringLiteral("SPI: принимаемый байт"), inputs), row, 0, 1, 5);
    grid->addWidget(spi, row, 5, 1, 4);
    connect(spi, &QSpinBox::valueChanged, this,
            [this](int value) { controls_->SetSpiInput(static_cast<uint8_t>(value)); });
    return inputs;
}

QWidget* SimPanel::MakeOutputs() {
    auto* outputs = new QGroupBox(QStringLiteral("Выходы"), this);
    auto* grid = new QGridLayout(outputs);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Уровни выводов (горит: высокий уровень):"), outputs), row++, 0, 1, 9);
    for (int port = 0; port < 4; ++port, ++row) {
        grid->addWidget(new QLabel(QStringLiteral("P%1").arg(port), outputs), row, 0);
        for (int bit = 0; bit < 8; ++bit) {
            auto* led = new QLabel(outputs);
            led->setObjectName(QStringLiteral("led"));
            led->setFixedSize(14, 14);
            led->setStyleSheet(LedStyle(false));
            led->setToolTip(PinName(port, bit));
            leds_[port][bit] = led;
            grid->addWidget(led, row, 8 - bit, Qt::AlignCenter);
        }
    }
    notRunning_ = new QLabel(QStringLiteral("Светодиоды погашены: программа не выполняется (память программ пуста, "
                                            "микроконтроллер в сбросе или в режиме загрузчика)."),
                             outputs);
    notRunning_->setWordWrap(true);
    grid->addWidget(notRunning_, row++, 0, 1, 9);
    for (int i = 0; i < 2; ++i) {
        dacs_[i] = new QLabel(outputs);
        pwms_[i] = new QLabel(outputs);
        grid->addWidget(dacs_[i], row, i == 0 ? 0 : 5, 1, i == 0 ? 5 : 4);
        grid->addWidget(pwms_[i], row + 1, i == 0 ? 0 : 5, 1, i == 0 ? 5 : 4);
    }
    row += 2;
    tic_ = new QLabel(outputs);
    clock_ = new QLabel(outputs);
    grid->addWidget(tic_, row++, 0, 1, 9);
    grid->addWidget(clock_, row, 0, 1, 9);
    return outputs;
}

void SimPanel::SetAdc(int channel, double volts) {
    volts = std::clamp(volts, 0.0, kMaxVolts);
    controls_->SetAdcVolts(channel, volts);
    const QSignalBlocker a(sliders_[channel]), b(volts_[channel]);
    sliders_[channel]->setValue(SliderPosition(volts));
    volts_[channel]->setValue(volts);
}

void SimPanel::Refresh() {
    const sim::SimPanelState s = controls_->State();
    for (int port = 0; port < 4; ++port)
        for (int bit = 0; bit < 8; ++bit) {
            const bool high = s.running ? (s.pins[port] >> bit) & 1 : false;
            QLabel* led = leds_[port][bit];
            const QString style = LedStyle(high);
            if (led->styleSheet() != style) led->setStyleSheet(style);
            led->setProperty("lit", high);
        }
    notRunning_->setVisible(!s.running);
    for (int i = 0; i < 2; ++i) {
        dacs_[i]->setText(
            QStringLiteral("DAC%1: %2 В").arg(i).arg(QString::fromStdString(text::Decimal(s.dacVolts[i], 3))));
        pwms_[i]->setText(s.pwmDuty[i] < 0 ? QStringLiteral("PWM%1: выкл.").arg(i)
                                           : QStringLiteral("PWM%1: %2 %")
                                                 .arg(i)
                                                 .arg(QString::fromStdString(text::Decimal(100.0 * s.pwmDuty[i], 1))));
    }
    // The counter steps in 1/128 s; shown in hundredths.
    tic_->setText(QStringLiteral("Счётчик интервалов: %1:%2:%3.%4")
                      .arg(s.hour, 2, 10, QLatin1Char('0'))
                      .arg(s.minute, 2, 10, QLatin1Char('0'))
                      .arg(s.second, 2, 10, QLatin1Char('0'))
                      .arg(s.hundredths * 100 / 128, 2, 10, QLatin1Char('0')));
    clock_->setText(
        s.running
            ? QStringLiteral("Частота ядра: %1 МГц").arg(QString::fromStdString(text::Decimal(s.coreClockHz / 1e6, 6)))
            : QStringLiteral("Программа не выполняется"));
    while (notes_->count() < static_cast<int>(s.notModelled.size()))
        notes_->addItem(ToQString(s.notModelled[static_cast<size_t>(notes_->count())]));
}

}  // namespace korvel::app
