// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The debugger panel: a window of its own beside the main one that draws the
// debugger model's view as it stands — the commands' buttons, where the
// program stopped, the source with its breakpoints and current line, the
// registers and a page of memory — and hands the user's clicks and keys
// (F5, F10, F11, Shift+F11 anywhere in the panel) to the model. A timer
// lets the model run the program and catch up with the board, and the
// panel is redrawn only when the view changed.
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/debug_panel_model.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace korvel::app {

class DebugSourceView;

class DebugPanel final : public QWidget {
public:
    static constexpr int kTickMs = 40;

    // `closed` runs once when the user closes the panel; the model is gone
    // after it, and the panel deletes itself.
    DebugPanel(DebugPanelModel& model, std::function<void()> closed, QWidget* owner);

    // Whether the panel still draws `model`: not after it was closed.
    bool Shows(const DebugPanelModel& model) const { return model_ == &model; }
    // Lets go of the model without telling anyone, for a close by the window.
    void Detach();

    // For tests: the parts the user works with.
    QPushButton* Button(DebugCommand command) const { return buttons_[static_cast<size_t>(command)]; }
    QLabel* Status() const { return status_; }
    QGroupBox* SourceBox() const { return sourceBox_; }
    DebugSourceView* Source() const { return source_; }
    QTableWidget* Registers() const { return registers_; }
    QComboBox* MemoryList() const { return memoryList_; }
    QLineEdit* MemoryAddress() const { return address_; }
    QPlainTextEdit* Memory() const { return memory_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeButtons();
    QWidget* MakeRegisters();
    QWidget* MakeMemory();
    // Runs a model's action, then draws what it changed.
    void Act(const std::function<void(DebugPanelModel&)>& action);
    void Tick();
    void Draw();
    void ShowTypedMemory();

    DebugPanelModel* model_;
    std::function<void()> closed_;
    std::array<QPushButton*, 6> buttons_{};
    QLabel* status_ = nullptr;
    QGroupBox* sourceBox_ = nullptr;
    DebugSourceView* source_ = nullptr;
    QTableWidget* registers_ = nullptr;
    QComboBox* memoryList_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPlainTextEdit* memory_ = nullptr;
    QTimer* timer_ = nullptr;
    std::chrono::steady_clock::time_point lastTick_;
    // What was drawn last: the view's generation, and what decides whether
    // the current line is brought back into sight.
    bool drawn_ = false;
    uint64_t generation_ = 0;
    std::string drawnStatus_;
    int drawnLine_ = -1;
    std::vector<std::pair<std::string, std::string>> drawnRegisters_;
};

}  // namespace korvel::app
