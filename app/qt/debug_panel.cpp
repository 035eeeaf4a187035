// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/debug_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

#include "app/qt/debug_source_view.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_text.h"

namespace korvel::app {

namespace {

// In the order of DebugCommand.
constexpr const char* kButtonTexts[] = {
    "Пуск (F5)", "Пауза", "Шаг (F11)", "Шаг с обходом (F10)", "Выход из функции (Shift+F11)", "Сначала"};
static_assert(std::size(kButtonTexts) == static_cast<size_t>(DebugCommand::Restart) + 1);
const QColor kChangedColor(200, 0, 0);

QFont FixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

}  // namespace

DebugPanel::DebugPanel(DebugPanelModel& model, std::function<void()> closed, QWidget* owner)
    : QWidget(owner, Qt::Window), model_(&model), closed_(std::move(closed)) {
    setObjectName(QStringLiteral("DebugPanel"));
    setWindowTitle(QStringLiteral("Отладка"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeButtons());
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("DebugStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);

    sourceBox_ = new QGroupBox(this);
    auto* sourceLayout = new QVBoxLayout(sourceBox_);
    source_ = new DebugSourceView(sourceBox_);
    source_->OnMarginClick([this](int line) { Act([line](DebugPanelModel& m) { m.ToggleBreakpoint(line); }); });
    sourceLayout->addWidget(source_);

    // The source over the memory, the registers beside both.
    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(sourceBox_);
    left->addWidget(MakeMemory());
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 0);
    left->setChildrenCollapsible(false);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(MakeRegisters());
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    // The keys work wherever the focus is in the panel.
    qApp->installEventFilter(this);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &DebugPanel::Tick);
    lastTick_ = std::chrono::steady_clock::now();
    timer_->start(kTickMs);
    Draw();
}

QWidget* DebugPanel::MakeButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kButtonTexts[i]), row);
        button->setAutoDefault(false);
        const auto command = static_cast<DebugCommand>(i);
        connect(button, &QPushButton::clicked, this,
                [this, command] { Act([command](DebugPanelModel& m) { m.Execute(command); }); });
        buttons_[i] = button;
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

QWidget* DebugPanel::MakeRegisters() {
    auto* box = new QGroupBox(QStringLiteral("Регистры"), this);
    auto* layout = new QVBoxLayout(box);
    registers_ = new QTableWidget(0, 2, box);
    registers_->setObjectName(QStringLiteral("DebugRegisters"));
    registers_->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Значение")});
    registers_->verticalHeader()->hide();
    registers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    registers_->setSelectionBehavior(QAbstractItemView::SelectRows);
    registers_->horizontalHeader()->setStretchLastSection(true);
    registers_->verticalHeader()->setDefaultSectionSize(registers_->fontMetrics().height() + 4);
    // Room for the names and the longest values, the counts of cycles and seconds.
    const QFontMetrics fixed(FixedFont());
    registers_->setColumnWidth(0, fixed.horizontalAdvance(QStringLiteral("DPTR")) + 24);
    registers_->setMinimumWidth(registers_->columnWidth(0) + fixed.horizontalAdvance(QStringLiteral("0000,000000 с")) +
                                registers_->verticalScrollBar()->sizeHint().width() + 24);
    layout->addWidget(registers_);
    return box;
}

QWidget* DebugPanel::MakeMemory() {
    auto* box = new QGroupBox(QStringLiteral("Память"), this);
    auto* layout = new QVBoxLayout(box);
    auto* choice = new QHBoxLayout;
    memoryList_ = new QComboBox(box);
    memoryList_->setObjectName(QStringLiteral("DebugMemoryList"));
    for (const std::string& name : DebugPanelModel::MemoryNames()) memoryList_->addItem(ToQString(name));
    address_ = new QLineEdit(box);
    address_->setObjectName(QStringLiteral("DebugMemoryAddress"));
    address_->setFont(FixedFont());
    address_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(0[xX])?[0-9A-Fa-f]{1,4}")), address_));
    address_->setToolTip(QStringLiteral("Шестнадцатеричный адрес; Enter показывает память с него"));
    address_->setMaximumWidth(address_->fontMetrics().horizontalAdvance(QStringLiteral("0x00000")) + 16);
    auto* addressLabel = new QLabel(QStringLiteral("Адрес (hex):"), box);
    addressLabel->setBuddy(address_);
    choice->addWidget(memoryList_);
    choice->addWidget(addressLabel);
    choice->addWidget(address_);
    choice->addStretch(1);
    layout->addLayout(choice);
    memory_ = new QPlainTextEdit(box);
    memory_->setObjectName(QStringLiteral("DebugMemory"));
    memory_->setReadOnly(true);
    memory_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memory_->setFont(FixedFont());
    // Room for a page: 16 rows of 16 bytes with their characters.
    const QFontMetrics metrics(memory_->font());
    memory_->setMinimumSize(metrics.horizontalAdvance(QString(72, QLatin1Char('0'))) + 24,
                            metrics.lineSpacing() * 16 + 16);
    layout->addWidget(memory_);
    connect(memoryList_, &QComboBox::currentIndexChanged, this, [this] { ShowTypedMemory(); });
    connect(address_, &QLineEdit::editingFinished, this, [this] { ShowTypedMemory(); });
    return box;
}

void DebugPanel::ShowTypedMemory() {
    QString typed = address_->text().trimmed();
    if (typed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) typed = typed.mid(2);
    bool ok = false;
    const uint32_t address = typed.toUInt(&ok, 16);
    address_->setModified(false);
    const auto memory = static_cast<DebugMemory>(std::max(0, memoryList_->currentIndex()));
    Act([memory, address, ok](DebugPanelModel& m) { m.ShowMemory(memory, ok ? address : 0); });
}

void DebugPanel::Detach() {
    timer_->stop();
    model_ = nullptr;
    closed_ = nullptr;
}

void DebugPanel::closeEvent(QCloseEvent* event) {
    // The model goes with the callback: nothing of it is touched afterwards.
    const std::function<void()> closed = std::move(closed_);
    Detach();
    if (closed) closed();
    event->accept();
}

bool DebugPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !model_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto command = DebugPanelModel::CommandForKey(VirtualKeyOf(*key), key->modifiers() & Qt::ShiftModifier);
    if (!command) return false;
    Act([command](DebugPanelModel& m) { m.Execute(*command); });
    return true;
}

void DebugPanel::Act(const std::function<void(DebugPanelModel&)>& action) {
    if (!model_) return;
    action(*model_);
    if (model_->View().generation != generation_) Draw();
}

void DebugPanel::Tick() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - lastTick_).count();
    lastTick_ = now;
    Act([seconds](DebugPanelModel& m) { m.Tick(seconds); });
}

void DebugPanel::Draw() {
    const DebugPanelView& view = model_->View();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const bool pause = static_cast<DebugCommand>(i) == DebugCommand::Pause;
        buttons_[i]->setEnabled(view.available && view.running == pause);
    }
    status_->setText(ToQString(view.status));

    sourceBox_->setTitle(ToQString(view.sourceTitle));
    const bool newText = source_->Show(view.lines, !view.disassembly);
    source_->SetBreakpoints(view.breakpoints);
    // Brought back into sight when the program moved, not when a breakpoint
    // or the memory view changed while the user looks elsewhere.
    const bool moved = !drawn_ || newText || view.currentLine != drawnLine_ || view.status != drawnStatus_;
    source_->SetCurrentLine(view.currentLine, moved);

    // A value that changed since the previous stop is red.
    registers_->setRowCount(static_cast<int>(view.registers.size()));
    for (size_t row = 0; row < view.registers.size(); ++row) {
        const auto& [name, value] = view.registers[row];
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem* item = registers_->item(static_cast<int>(row), column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setFont(FixedFont());
                registers_->setItem(static_cast<int>(row), column, item);
            }
            item->setText(ToQString(column == 0 ? name : value));
        }
        if (moved) {
            const bool changed = row < drawnRegisters_.size() && drawnRegisters_[row] != view.registers[row];
            registers_->item(static_cast<int>(row), 1)->setForeground(changed ? kChangedColor : palette().text());
        }
    }
    if (moved && !view.registers.empty()) drawnRegisters_ = view.registers;

    {
        const QSignalBlocker block(memoryList_);
        memoryList_->setCurrentIndex(static_cast<int>(view.memory));
    }
    // The SFRs are addressed from 0x80; the view counts from the first.
    const uint32_t address = view.memoryAddress + (view.memory == DebugMemory::Sfr ? 0x80 : 0);
    if (!address_->isModified())
        address_->setText(QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper());
    QString rows;
    for (const std::string& row : view.memoryRows) rows += ToQString(row) + QLatin1Char('\n');
    rows.chop(1);
    if (memory_->toPlainText() != rows) memory_->setPlainText(rows);

    drawn_ = true;
    generation_ = view.generation;
    drawnStatus_ = view.status;
    drawnLine_ = view.currentLine;
}

}  // namespace korvel::app
