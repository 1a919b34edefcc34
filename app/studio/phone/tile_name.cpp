#include "studio/phone/tile_name.h"

#include <QTextBoundaryFinder>

namespace tamsu {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Where a line may break in `text` (after a blank, a hyphen and the like), in order.
QList<qsizetype> breakOpportunities(const QString &text)
{
    QList<qsizetype> positions;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        positions.append(at);
    return positions;
}

// Where the longest start of `text` that ends at a break and fits `width` with `suffix` added
// ends; 0 when even the first word does not fit.
qsizetype fittingEnd(const QString &text, const QFontMetrics &metrics, int width, const QString &suffix = {})
{
    qsizetype best = 0;
    for (const qsizetype at : breakOpportunities(text)) {
        if (metrics.horizontalAdvance(text.left(at).trimmed() + suffix) > width)
            break;
        best = at;
    }
    return best;
}

} // namespace

QStringList tileNameLines(const QString &name, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return {name};
    const qsizetype firstEnd = fittingEnd(name, metrics, width);
    if (firstEnd == 0)
        return {metrics.elidedText(name, Qt::ElideMiddle, width)};
    const QString first = name.left(firstEnd).trimmed();
    const QString rest = name.mid(firstEnd).trimmed();
    if (metrics.horizontalAdvance(rest) <= width)
        return {first, rest};
    const qsizetype secondEnd = fittingEnd(rest, metrics, width, kEllipsis);
    if (secondEnd == 0)
        return {first, metrics.elidedText(rest, Qt::ElideRight, width)};
    return {first, rest.left(secondEnd).trimmed() + kEllipsis};
}

} // namespace tamsu
