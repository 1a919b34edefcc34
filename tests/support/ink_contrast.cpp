/*
 * Measures text contrast in a rendered picture with the WCAG formulas. The commonest colour is
 * taken as the background, and the highest ratio of any colour against it is the answer.
 */
#include "support/ink_contrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tamsu::test {

double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        // Undoes the sRGB curve: value 255 gives 1.0 and 0 gives 0.0.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double inkContrast(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](auto a, auto b) {
            return a.second < b.second;
        })->first;
    const double back = luminance(background);
    // Starting at 1.0, the lowest possible ratio, covers a one-colour picture. Black on white
    // gives (1 + 0.05) / (0 + 0.05) = 21.
    double best = 1.0;
    for (auto it = counts.keyBegin(); it != counts.keyEnd(); ++it) {
        const double ink = luminance(*it);
        best = std::max(best, (std::max(ink, back) + 0.05) / (std::min(ink, back) + 0.05));
    }
    return best;
}

} // namespace tamsu::test
