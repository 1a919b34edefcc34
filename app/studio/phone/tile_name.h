#pragma once

#include <QFontMetrics>
#include <QStringList>

namespace tamsu {

// The name on the face of a file tile, in lines of at most `width` pixels: one line when it fits,
// else two broken between words, the second cut after its last whole word that leaves room for
// an ellipsis. A first word wider than a line leaves nowhere to break: the name then takes one
// line cut in its middle, so that its end (the extension) shows; a second-line word that wide
// is cut at its end.
QStringList tileNameLines(const QString &name, const QFontMetrics &metrics, int width);

} // namespace tamsu
