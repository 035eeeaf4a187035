// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UserInterface over the window's real widgets.
#include <QPointer>
#include <QString>

#include <array>
#include <map>
#include <string>

#include "app/logic/ui.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTimer;
class QWidget;

namespace korvel::app {

class DebugPanel;
class SimPanel;
class TerminalView;

struct QtWidgets {
    QWidget* window = nullptr;
    MenuModel* menus = nullptr;
    QStatusBar* statusBar = nullptr;
    std::array<QLabel*, 3> panels{};
    QPlainTextEdit* log = nullptr;
    TerminalView* terminal = nullptr;
    QLineEdit* edit = nullptr;
    QProgressBar* progress = nullptr;
    QTimer* timer = nullptr;
    // The controls that the logic enables, shows and hides.
    std::map<Cid, QWidget*> controls;
};

class QtUi final : public UserInterface {
public:
    explicit QtUi(QtWidgets widgets);

    MenuModel& Menus() override { return *w_.menus; }
    const MenuModel& Menus() const override { return *w_.menus; }
    void SetPanelText(int panel, std::string_view text) override;
    void RepaintStatusBar() override;
    void AppendLogLine(std::string_view line) override;
    std::string TerminalText() const override;
    std::vector<std::u16string_view> TerminalPieces() const override;
    void AppendTerminalText(std::string_view text, bool scrollToEnd) override;
    void ClearTerminal() override;
    bool ControlEnabled(Cid control) const override;
    void SetControlEnabled(Cid control, bool enabled) override;
    bool ControlVisible(Cid control) const override;
    void SetControlVisible(Cid control, bool visible) override;
    std::string EditText() const override;
    void SetEditText(std::string_view text) override;
    void ClearEdit() override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void StartTimer() override;
    void StopTimer() override;
    void InformationBox(std::string_view caption, std::string_view text) override;
    bool QuestionBox(std::string_view caption, std::string_view text) override;
    std::optional<std::string> RunFileDialog(Cid dialog) override;
    std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                          std::string_view initial) override;
    void ShowSimulatorPanel(std::shared_ptr<sim::SimControls> controls) override;
    void CloseSimulatorPanel() override;
    void ShowDebuggerPanel(DebugPanelModel& model, std::function<void()> closed) override;
    void CloseDebuggerPanel() override;
    bool OpenDocument(const std::string& path) override;
    void RequestClose() override;
    void ProcessMessages() override;
    std::chrono::system_clock::time_point Now() const override;
    std::string TimeSeparator() const override { return timeSeparator_; }
    void Sleep(int milliseconds) override;

private:
    QWidget* Control(Cid control) const;
    void ShowProgress();

    QtWidgets w_;
    std::string timeSeparator_;
    int progressMaximum_ = 100;
    int progressPosition_ = 0;
    std::map<Cid, QString> lastFolder_;
    SimPanel* panel_ = nullptr;  // the window owns it
    // Owned by the window; gone once the user closed it.
    QPointer<DebugPanel> debugPanel_;
};

}  // namespace korvel::app
