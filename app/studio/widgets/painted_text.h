#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QString>

#include <limits>

class QPainter;

namespace tamsu {

// How a painter draws a piece of text: colour, font and line height (a multiple of
// the font's pixel size, with the font's ascent and descent scaled to fill it).
struct PaintedTextStyle {
    QColor color;
    QFont font;
    double height = 1.0;
};

// Text laid out once for a painter: shaped, broken into lines and kept as glyph runs,
// so that drawing it again costs no layout. Lines are centred when asked for; a text
// wider than `maxWidth` wraps, and a zero width leaves every line centred on x = 0.
class PaintedText {
public:
    enum class Align { Left, Center };

    PaintedText(const QString &text, const PaintedTextStyle &style,
                double maxWidth = std::numeric_limits<double>::infinity(), Align align = Align::Left);

    // The laid-out width: the longest line, but no more than the width allowed.
    double width() const { return m_width; }
    double height() const { return m_height; }
    int lineCount() const { return m_lineCount; }
    // Distance from the top of the layout to the first line's alphabetic baseline.
    double baseline() const { return m_baseline; }
    const PaintedTextStyle &style() const { return m_style; }

    // Draws in the style's colour with the painter's current opacity.
    void draw(QPainter &painter, const QPointF &topLeft) const;

private:
    PaintedTextStyle m_style;
    QList<QGlyphRun> m_glyphRuns;
    double m_width = 0;
    double m_height = 0;
    double m_baseline = 0;
    int m_lineCount = 0;
};

} // namespace tamsu
