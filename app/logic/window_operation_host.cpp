// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logic/window_operation_host.h"

#include "app/logic/Korvel2.h"

namespace korvel::app {

void WindowOperationHost::LogMessage(const std::string& utf8) { window_.LogMessage(utf8); }

void WindowOperationHost::BeginOperation() { window_.BeginOperation(); }

void WindowOperationHost::EndOperation() { window_.EndOperation(); }

void WindowOperationHost::ProcessMessages() { ui_.ProcessMessages(); }

void WindowOperationHost::Sleep(int milliseconds) { ui_.Sleep(milliseconds); }

bool WindowOperationHost::StopRequested() const { return window_.AbortRequested; }
void WindowOperationHost::ForgetStopRequest() { window_.AbortRequested = false; }

void WindowOperationHost::SetProgressMaximum(int maximum) { ui_.SetProgressMaximum(maximum); }

void WindowOperationHost::SetProgressPosition(int position) { ui_.SetProgressPosition(position); }

void WindowOperationHost::SetProgressText(const std::string& utf8) {
    // Repainted at once: the thread stays busy with the next record.
    ui_.SetPanelText(kPanelProgress, utf8);
    ui_.RepaintStatusBar();
}

}  // namespace korvel::app
