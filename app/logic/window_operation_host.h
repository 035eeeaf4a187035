// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's side of a loader conversation: what the shared erase and
// programming code asks of its host, mapped onto the main window.
#include <string>

#include "app/logic/ui.h"
#include "programmer/loader_session.h"

namespace korvel::app {

class TKorvelClass;

// Status-bar panel that shows the progress and the result of a programming run.
inline constexpr int kPanelProgress = 2;

class WindowOperationHost final : public programmer::OperationHost {
public:
    WindowOperationHost(TKorvelClass& window, UserInterface& ui) : window_(window), ui_(ui) {}

    void LogMessage(const std::string& utf8) override;
    void BeginOperation() override;
    void EndOperation() override;
    void ProcessMessages() override;
    void Sleep(int milliseconds) override;
    bool StopRequested() const override;
    void ForgetStopRequest() override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void SetProgressText(const std::string& utf8) override;

private:
    TKorvelClass& window_;
    UserInterface& ui_;
};

}  // namespace korvel::app
