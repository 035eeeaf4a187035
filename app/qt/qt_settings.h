// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Nothing is saved between runs, Qt's own settings included: the file dialog
// keeps its history, last folder and column widths in the user's QtProject
// settings and reads them back at the next start.

namespace korvel::app {

// Sends every user-scope QSettings of this process to a folder of its own
// that is removed when the program ends. Called before any widget is made.
void KeepQtSettingsForThisRun();

}  // namespace korvel::app
