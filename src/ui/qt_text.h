#pragma once
// The core's texts and colours as Qt takes them.

#include <QColor>
#include <QString>
#include <string_view>

#include "core/worker_host.h"

namespace orvane::ui {

// A copy of `text` (UTF-8).
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 0x00BBGGRR as a colour.
inline QColor ToQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace orvane::ui
