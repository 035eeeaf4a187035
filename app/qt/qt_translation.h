// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (standard buttons, file dialogs, the context menus of text
// fields) in Russian, as the rest of the window.
class QCoreApplication;

namespace korvel::app {

// Loads Qt's Russian translation from the system's Qt translations and
// installs it on `application`. False when the translation is not installed
// (Debian: qt6-translations-l10n); Qt's texts then stay English.
bool InstallQtRussian(QCoreApplication& application);

}  // namespace korvel::app
