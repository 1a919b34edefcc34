#include "studio/splash/splash_painter.h"

#include "studio/widgets/tamsu_wordmark.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <numbers>
#include <vector>

namespace tamsu {

namespace {

constexpr double wordmarkSize = 72;
const QColor dotColor = QColor::fromRgba(0xFFFFDE59);

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

double easeOutCubic(double p)
{
    return 1 - std::pow(1 - p, 3);
}

double bounceOut(double q)
{
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (q < 1 / d) {
        return n * q * q;
    }
    if (q < 2 / d) {
        q -= 1.5 / d;
        return n * q * q + 0.75;
    }
    if (q < 2.5 / d) {
        q -= 2.25 / d;
        return n * q * q + 0.9375;
    }
    q -= 2.625 / d;
    return n * q * q + 0.984375;
}

// The wordmark's letters drawn once into images, each covering its letter's box grown
// by 4 on every side, so a frame only blends images at the letters' opacity. (The
// letters are larger than Qt's glyph cache takes, and filling their outlines with an
// opacity every frame costs far more than blending an image.) The images are made for
// one device pixel ratio and for where the letters fall within a device pixel at rest,
// so a letter at rest looks exactly as if it had been drawn in place.
class LetterSprites {
public:
    struct Key {
        double pixelRatio;
        int fractionX; // 64ths of a device pixel
        int fractionY;
        auto operator<=>(const Key &) const = default;
    };

    LetterSprites(const WordmarkLayout &layout, const Key &key)
    {
        const double ratio = key.pixelRatio;
        const double fractionX = key.fractionX / 64.0;
        const double fractionY = key.fractionY / 64.0;
        for (std::size_t i = 0; i < layout.letters().size(); ++i) {
            const PaintedText &letter = layout.letters()[i];
            // The grown box in device pixels, relative to the whole device pixel at which
            // the wordmark's left edge and the letters' top edge at rest begin.
            const QRectF box(fractionX + (layout.letterOffsets()[i] - 4) * ratio, fractionY - 4 * ratio,
                             (letter.width() + 8) * ratio, (letter.height() + 8) * ratio);
            const QPoint origin(int(std::floor(box.left())), int(std::floor(box.top())));
            const QSize size(int(std::ceil(box.right())) - origin.x(),
                             int(std::ceil(box.bottom())) - origin.y());
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            const QRectF local = box.translated(-origin);
            painter.setClipRect(QRectF(local.topLeft() / ratio, local.size() / ratio));
            letter.draw(painter, local.topLeft() / ratio + QPointF(4, 4));
            painter.end();
            m_sprites.push_back({std::move(image), origin});
        }
    }

    // Draws letter `index` with the wordmark's left edge and the letters' resting top edge
    // in the given whole device pixels, raised or lowered by `rise` logical pixels.
    void draw(QPainter &painter, std::size_t index, const QPoint &wholePixels, double rise,
              double ratio) const
    {
        const Sprite &sprite = m_sprites[index];
        const QPoint device = wholePixels + sprite.origin + QPoint(0, int(std::lround(rise * ratio)));
        painter.drawImage(QPointF(device) / ratio, sprite.image);
    }

private:
    struct Sprite {
        QImage image;
        QPoint origin;
    };
    std::vector<Sprite> m_sprites;
};

// Sprites for each device pixel ratio and placement seen; a window size of either parity
// and a move to another screen each add one set, so the cache stays small.
const LetterSprites &spritesFor(const LetterSprites::Key &key)
{
    static std::map<LetterSprites::Key, LetterSprites> cache;
    if (cache.size() > 16) {
        cache.clear();
    }
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache.emplace(key, LetterSprites(SplashPainter::wordmark(), key)).first;
    }
    return found->second;
}

} // namespace

void ElapsedNotifier::setValue(std::chrono::microseconds value)
{
    if (value == m_value) {
        return;
    }
    m_value = value;
    Q_EMIT changed();
}

SplashPainter::SplashPainter(const ElapsedNotifier *elapsed, std::optional<QString> message)
    : m_elapsed(elapsed)
    , m_message(std::move(message))
{
}

bool SplashPainter::shouldRepaint(const SplashPainter &previous) const
{
    return previous.m_message != m_message || previous.m_elapsed != m_elapsed;
}

const PaintedTextStyle &SplashPainter::statusStyle()
{
    static const PaintedTextStyle style = [] {
        QFont font;
        font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
        font.setWeight(QFont::Normal);
        font.setPixelSize(15);
        font.setHintingPreference(QFont::PreferNoHinting);
        return PaintedTextStyle{QColor::fromRgba(0xFF787C84), font, 1.25};
    }();
    return style;
}

const WordmarkLayout &SplashPainter::wordmark()
{
    // Deliberately never freed: its glyphs hold font engines, which must not be released
    // after the application object is gone.
    static const WordmarkLayout *const layout = new WordmarkLayout(wordmarkSize);
    return *layout;
}

double SplashPainter::baselineFor(double height)
{
    return height / 2 + 0.36 * wordmarkSize - 16;
}

void SplashPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const double seconds = m_elapsed ? m_elapsed->value().count() / 1'000'000.0 : 0.0;
    double phase = std::fmod(seconds, cycleSeconds);
    if (phase < 0) {
        phase += cycleSeconds;
    }

    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    paintWordmark(painter, size, phase);
    paintStatus(painter, size, seconds);
    painter.restore();
}

QRectF SplashPainter::movingArea(const QSizeF &size) const
{
    const WordmarkLayout &layout = wordmark();
    const double x0 = (size.width() - layout.width()) / 2;
    const double baseline = baselineFor(size.height());
    const double restTop = baseline - layout.baselineInLetter();
    double lettersHeight = 0;
    for (const PaintedText &letter : layout.letters()) {
        lettersHeight = std::max(lettersHeight, letter.height());
    }
    // A device pixel of rounding and a pixel of antialiasing on every side.
    constexpr double margin = 2;
    // The letters' images (grown by 4) from their resting place to 26 px below it.
    QRectF area(QPointF(x0 - 4, restTop - 4),
                QPointF(x0 + layout.lettersWidth() + 4, restTop + lettersHeight + 30));
    // The dot from 110 px above its resting place, at its largest pulse.
    const double radius = layout.dot() / 2 * 1.14;
    const QPointF rest(x0 + layout.lettersWidth() + layout.gap() + layout.dot() / 2,
                       baseline - layout.dot() / 2);
    area |= QRectF(QPointF(rest.x() - radius, rest.y() - 110 - radius),
                   QPointF(rest.x() + radius, rest.y() + radius));
    if (!m_message || m_message->isEmpty()) {
        const PaintedText line(QStringLiteral("Loading studio..."), statusStyle());
        area |= QRectF(QPointF((size.width() - line.width()) / 2, baseline + 34),
                       QSizeF(line.width(), line.height()));
    }
    return area.adjusted(-margin, -margin, margin, margin);
}

void SplashPainter::paintWordmark(QPainter &painter, const QSizeF &size, double phase) const
{
    const WordmarkLayout &layout = wordmark();
    const double x0 = (size.width() - layout.width()) / 2;
    const double baseline = baselineFor(size.height());
    // The wordmark fades out at the end of each cycle; the status line does not.
    const double keep = 1 - clamp01((phase - 2.35) / 0.45);

    // Letters rise 26 px into place and fade in, one every 0.1 s, each over 0.4 s.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double deviceX = x0 * ratio;
    const double deviceY = (baseline - layout.baselineInLetter()) * ratio;
    const QPoint wholePixels(int(std::floor(deviceX)), int(std::floor(deviceY)));
    const LetterSprites &sprites = spritesFor({ratio, int(std::lround((deviceX - wholePixels.x()) * 64)),
                                               int(std::lround((deviceY - wholePixels.y()) * 64))});
    for (std::size_t i = 0; i < layout.letters().size(); ++i) {
        const double eased = easeOutCubic(clamp01((phase - 0.1 * static_cast<double>(i)) / 0.4));
        const double opacity = eased * keep;
        if (opacity <= 0) {
            continue;
        }
        painter.setOpacity(opacity);
        sprites.draw(painter, i, wholePixels, (1 - eased) * 26, ratio);
    }

    // The dot drops from 110 px above, bounces onto the baseline, then pulses.
    const double fall = clamp01((phase - 0.65) / 0.7);
    const double opacity = std::min(5 * fall, 1.0) * keep;
    if (opacity <= 0) {
        return;
    }
    const double pulse = phase > 1.4 ? 1 + 0.14 * std::sin((phase - 1.4) * 2 * std::numbers::pi / 0.8) : 1.0;
    const QPointF centre(x0 + layout.lettersWidth() + layout.gap() + layout.dot() / 2,
                         baseline - layout.dot() / 2 - (1 - bounceOut(fall)) * 110);
    const double radius = layout.dot() / 2 * pulse;
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor);
    painter.drawEllipse(centre, radius, radius);
}

void SplashPainter::paintStatus(QPainter &painter, const QSizeF &size, double seconds) const
{
    painter.setOpacity(1);
    const double top = baselineFor(size.height()) + 34;
    if (m_message && !m_message->isEmpty()) {
        const PaintedText text(*m_message, statusStyle(), std::max(size.width() - 32, 0.0),
                               PaintedText::Align::Center);
        text.draw(painter, QPointF((size.width() - text.width()) / 2, top));
        return;
    }
    // One more dot every 0.4 s of the whole time shown, not of the cycle; the text starts
    // where the line with three dots would, so it does not shift as dots come and go.
    const auto dots = static_cast<qsizetype>(std::floor(2.5 * seconds)) % 4;
    static const double fullWidth = PaintedText(QStringLiteral("Loading studio..."), statusStyle()).width();
    const PaintedText text(QStringLiteral("Loading studio") + QString(dots, QLatin1Char('.')), statusStyle());
    text.draw(painter, QPointF((size.width() - fullWidth) / 2, top));
}

} // namespace tamsu
