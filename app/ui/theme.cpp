/*
 * Builds the application's fonts from pixel sizes and one family list, defines the fixed type
 * scale as TextStyle values, and installs the body font, a white palette with the theme's colours
 * and the tooltip font. TextStyle's with* methods return modified copies, and its font() goes back
 * through Theme::font.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QPalette>
#include <QToolTip>

#include "ui/app_colors.h"

namespace tamsu {

QFont TextStyle::font() const
{
    return Theme::font(size, weight, letterSpacing);
}

TextStyle TextStyle::withColor(const QColor &c) const
{
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::withWeight(QFont::Weight w) const
{
    TextStyle s = *this;
    s.weight = w;
    return s;
}

QStringList Theme::fontFamilies()
{
    return {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
}

QFont Theme::font(qreal pixelSize, QFont::Weight weight, qreal letterSpacing)
{
    QFont f;
    f.setFamilies(fontFamilies());
    // Sizes are logical pixels, as the screens give them.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    // Only a nonzero spacing is set; zero leaves the font's default spacing.
    if (letterSpacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return f;
}

TextStyle Theme::headline()
{
    return {24, QFont::Normal, AppColors::ink, 0};
}

TextStyle Theme::title()
{
    return {16, QFont::DemiBold, AppColors::ink, 0};
}

TextStyle Theme::body()
{
    return {14, QFont::Normal, AppColors::ink, 0};
}

TextStyle Theme::label()
{
    // The 0.1 is absolute spacing in pixels, passed through Theme::font.
    return {14, QFont::Medium, AppColors::ink, 0.1};
}

TextStyle Theme::caption()
{
    return {12, QFont::Normal, AppColors::textSecondary, 0};
}

void Theme::apply(QApplication &app)
{
    // Widgets without a font of their own get body text: 14 pixels, normal weight.
    app.setFont(body().font());
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, AppColors::ink);
    palette.setColor(QPalette::Text, AppColors::ink);
    palette.setColor(QPalette::ButtonText, AppColors::ink);
    palette.setColor(QPalette::PlaceholderText, AppColors::textMuted);
    palette.setColor(QPalette::Highlight, seed);
    palette.setColor(QPalette::ToolTipBase, tooltipBackground);
    palette.setColor(QPalette::ToolTipText, tooltipText);
    app.setPalette(palette);
    // Tooltips take their palette and font separately from the application's.
    QToolTip::setPalette(palette);
    QToolTip::setFont(caption().font());
}

} // namespace tamsu
