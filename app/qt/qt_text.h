// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 text of the logic to and from Qt's strings.
#include <QString>

#include <string>
#include <string_view>

namespace korvel::app {

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace korvel::app
