#include "studio/widgets/painted_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tamsu {

namespace {

// QTextLayout breaks lines only at its own separator, never at a line feed.
QString withLineSeparators(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lays out every line at the given width (unbounded when infinite) and returns the
// widest line's natural width.
double layOutLines(QTextLayout &layout, double lineWidth, double lineHeight)
{
    layout.beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        if (std::isfinite(lineWidth)) {
            line.setLineWidth(lineWidth);
        }
        line.setPosition(QPointF(0, index * lineHeight));
    }
    layout.endLayout();
    double widest = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        widest = std::max(widest, layout.lineAt(index).naturalTextWidth());
    }
    return widest;
}

} // namespace

PaintedText::PaintedText(const QString &text, const PaintedTextStyle &style, double maxWidth, Align align)
    : m_style(style)
{
    const double lineHeight = style.height * style.font.pixelSize();
    const QFontMetricsF metrics(style.font);
    // The line box is `lineHeight` tall and the font's ascent and descent are scaled to
    // fill it, so the baseline sits at the same fraction of the line as in the font.
    const double ascentAndDescent = metrics.ascent() + metrics.descent();
    m_baseline = ascentAndDescent > 0 ? metrics.ascent() * lineHeight / ascentAndDescent : 0;

    QTextLayout layout(withLineSeparators(text), style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);

    // Measure unwrapped first: a text narrower than the width allowed takes its own
    // width, a wider one wraps within the width allowed and takes all of it.
    const double intrinsic = layOutLines(layout, std::numeric_limits<double>::infinity(), lineHeight);
    m_width = std::clamp(intrinsic, 0.0, std::max(maxWidth, 0.0));
    if (intrinsic > m_width) {
        layOutLines(layout, m_width, lineHeight);
    }

    m_lineCount = layout.lineCount();
    m_height = m_lineCount * lineHeight;
    for (int index = 0; index < m_lineCount; ++index) {
        QTextLine line = layout.lineAt(index);
        const double indent = align == Align::Center ? (m_width - line.naturalTextWidth()) / 2 : 0.0;
        // Qt puts each line's baseline at its own ascent below the line's top; move
        // it to the scaled baseline of the style's line height.
        const QPointF shift(indent, m_baseline - line.ascent());
        for (QGlyphRun run : line.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF &position : positions) {
                position += shift;
            }
            run.setPositions(positions);
            m_glyphRuns.append(run);
        }
    }
}

void PaintedText::draw(QPainter &painter, const QPointF &topLeft) const
{
    painter.setPen(m_style.color);
    for (const QGlyphRun &run : m_glyphRuns) {
        painter.drawGlyphRun(topLeft, run);
    }
}

} // namespace tamsu
