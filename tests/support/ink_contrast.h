#pragma once

#include <QImage>
#include <QRgb>

namespace tamsu::test {

// The relative luminance of a colour, as the WCAG contrast ratio defines it.
double luminance(QRgb pixel);

// The contrast between a picture's commonest colour (its background) and the pixel that stands
// out most from it (its ink), as (lighter + 0.05) / (darker + 0.05).
double inkContrast(const QImage &picture);

} // namespace tamsu::test
