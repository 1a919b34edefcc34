#include "studio/widgets/tamsu_wordmark.h"

#include <QStringList>

#include <cmath>

namespace tamsu {

PaintedTextStyle tamsuWordmarkStyle(double size)
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI Black"), QStringLiteral("Arial Black"),
                      QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    font.setWeight(QFont::Black);
    // QFont takes whole pixels; the wordmark is drawn at whole sizes.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // Unhinted outlines keep the fractional advances, so the letters measure the same
    // at every position and on every screen.
    font.setHintingPreference(QFont::PreferNoHinting);
    return {Qt::white, font, 1.0};
}

WordmarkLayout::WordmarkLayout(double size)
    : m_size(size)
{
    const PaintedTextStyle style = tamsuWordmarkStyle(size);
    double offset = 0;
    for (const QChar letter : QStringLiteral("TAMSU")) {
        m_letters.emplace_back(QString(letter), style);
        m_letterOffsets.push_back(offset);
        offset += m_letters.back().width();
    }
    m_lettersWidth = offset;
    m_gap = 0.06 * size;
    m_dot = 0.26 * size;
    m_width = m_lettersWidth + m_gap + m_dot;
    m_baselineInLetter = m_letters.front().baseline();
}

} // namespace tamsu
