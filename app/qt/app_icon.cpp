// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/app_icon.h"

#include <QFont>
#include <QPainter>

namespace korvel::app {

// A chip seen from above: a dark body with pins on four sides and a "K".
QPixmap DrawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal margin = size * 0.16;
    const QRectF body(margin, margin, size - 2 * margin, size - 2 * margin);
    const int pins = size >= 32 ? 4 : 3;
    const qreal pitch = body.width() / pins;
    const qreal pinWidth = pitch * 0.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC8, 0xA0, 0x3C));
    for (int i = 0; i < pins; ++i) {
        const qreal along = body.left() + pitch * (i + 0.5) - pinWidth / 2;
        painter.drawRect(QRectF(along, 0, pinWidth, margin + 1));                  // top
        painter.drawRect(QRectF(along, body.bottom() - 1, pinWidth, margin + 1));  // bottom
        painter.drawRect(QRectF(0, along, margin + 1, pinWidth));                  // left
        painter.drawRect(QRectF(body.right() - 1, along, margin + 1, pinWidth));   // right
    }

    painter.setBrush(QColor(0x1E, 0x3C, 0x6E));
    painter.drawRoundedRect(body, size * 0.06, size * 0.06);
    if (size >= 24) {
        painter.setBrush(QColor(0x5A, 0x7E, 0xB4));
        const qreal dot = size * 0.07;
        painter.drawEllipse(QRectF(body.left() + dot, body.top() + dot, dot, dot));
    }

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(qMax(6, int(body.height() * 0.72)));
    painter.setFont(font);
    painter.setPen(QColor(0xF2, 0xF2, 0xF2));
    painter.drawText(body, Qt::AlignCenter, QStringLiteral("K"));
    return pixmap;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawAppIcon(size));
    return icon;
}

}  // namespace korvel::app
