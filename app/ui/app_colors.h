#pragma once

#include <QColor>
#include <QList>

#include "ui/box_shadow.h"

namespace tamsu {

// The shared palette of the account and content screens and their two shadow styles. Never
// instantiated.
struct AppColors {
    AppColors() = delete;

    static inline const QColor amber = QColor::fromRgba(0xFFFFC107);
    static inline const QColor ink = QColor::fromRgba(0xFF111827);
    static inline const QColor textSecondary = QColor::fromRgba(0xFF6B7280);
    static inline const QColor textMuted = QColor::fromRgba(0xFF9CA3AF);
    static inline const QColor border = QColor::fromRgba(0xFFE5E7EB);
    static inline const QColor danger = QColor::fromRgba(0xFFEF4444);
    static inline const QColor success = QColor::fromRgba(0xFF10B981);
    static inline const QColor amberTint = QColor::fromRgba(0x1AFFC107);
    static inline const QColor tile = QColor::fromRgba(0xFFF1F3F6);
    static inline const QColor pageBackground = QColor::fromRgba(0xFFF7F8FA);
    static inline const QColor divider = QColor::fromRgba(0xFFEEF0F3);

    // One shadow of ink at 5 % opacity, offset y down (negative: cast upwards), no spread.
    static QList<BoxShadow> cardShadow(qreal blur = 18, qreal y = 6);
    // One shadow of amber at about 35 % opacity (0x59FFC107), offset y down.
    static QList<BoxShadow> accentShadow(qreal blur, qreal y);
};

} // namespace tamsu
