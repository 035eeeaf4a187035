// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's icon, drawn at run time at 16, 24, 32, 48, 64 and 128 px.
#include <QIcon>
#include <QPixmap>

namespace korvel::app {

QPixmap DrawAppIcon(int size);
QIcon AppIcon();

}  // namespace korvel::app
