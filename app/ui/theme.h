#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace tamsu {

// A text style as the screens describe text: a pixel size, a weight, a colour and a letter
// spacing in pixels.
struct TextStyle {
    qreal size = 14;
    QFont::Weight weight = QFont::Normal;
    QColor color = Qt::black;
    qreal letterSpacing = 0;

    QFont font() const;
    TextStyle withColor(const QColor &c) const;
    TextStyle withWeight(QFont::Weight w) const;
};

// The one place for the application's fonts, text styles and named colours. The account and
// content screens' palette is AppColors; the rest of the named colours are here. Never
// instantiated.
struct Theme {
    Theme() = delete;

    // The application's typeface, with the families tried in order.
    static QStringList fontFamilies();
    static QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);

    // The root element's colour seed.
    static inline const QColor seed = QColor::fromRgba(0xFF4A6CF7);

    // The studio: yellow on near-black, its dark grey panels and the light sidebar buttons.
    static inline const QColor studioYellow = QColor::fromRgba(0xFFFFDE59);
    static inline const QColor studioBlack = QColor::fromRgba(0xFF0B0B0D);
    static inline const QColor studioDarkGrey = QColor::fromRgba(0xFF16161A);
    static inline const QColor studioButton = QColor::fromRgba(0xFFF4F4F5);

    // The brand pages (launch screen, the sign-in screen's dark side) and the sign-in sheet.
    static inline const QColor brandDark = QColor::fromRgba(0xFF0B0E14);
    static inline const QColor signInSheet = QColor::fromRgba(0xFFF9FAFB);
    // The account-deletion page.
    static inline const QColor deletePage = QColor::fromRgba(0xFFF8F9FB);
    static inline const QColor dangerDisabled = QColor::fromRgba(0xFFFCA5A5);

    // Light chrome of the web panels and the sign-in popup: background and its bottom rule.
    static inline const QColor chromeBackground = QColor::fromRgba(0xFFF8FAFC);
    static inline const QColor chromeRule = QColor::fromRgba(0xFFE2E8F0);

    // Snack bars: the toolkit's default background, the sign-in screen's error red and the
    // orange of the "please wait" notice.
    static inline const QColor snackBarBackground = QColor::fromRgba(0xFF323232);
    static inline const QColor snackBarError = QColor::fromRgba(0xFFEF5350);
    static inline const QColor snackBarWarning = QColor::fromRgba(0xFFFF9800);

    // Barriers behind dialogs and sheets: black at 54 % (the default) and 87 %.
    static inline const QColor barrier = QColor::fromRgba(0x8A000000);
    static inline const QColor barrierDark = QColor::fromRgba(0xDD000000);

    // Dialogs, sheets and tooltips.
    static inline const QColor dialogBackground = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor sheetBackground = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor sheetHandle = QColor::fromRgba(0x6649454F);
    static inline const QColor tooltipBackground = QColor::fromRgba(0xE6616161);
    static inline const QColor tooltipText = QColor::fromRgba(0xFFFFFFFF);

    // The type scale the toolkit's own pieces use (dialog titles, body text, labels).
    static TextStyle headline();
    static TextStyle title();
    static TextStyle body();
    static TextStyle label();
    static TextStyle caption();

    // Installs the fonts and colours as the application's defaults.
    static void apply(QApplication &app);
};

} // namespace tamsu
