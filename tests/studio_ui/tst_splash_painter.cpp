/*
 * Renders the splash painter into black images at a chosen elapsed time, message, size and device
 * pixel ratio, then checks the pixels. It covers the wordmark's letters rising one after another,
 * the yellow dot falling with a bounce, pulsing and fading, and the whole wordmark fading before
 * the cycle restarts at 2.8 s. It also covers the status line's dots, the wrapping of messages,
 * and whether frame-to-frame changes stay inside the painter's moving area. The helpers find ink
 * by looking for non-black pixels, so each test depends on the black fill. Expected values are
 * worked out in the tests from the same curves the painter should follow: ease-out cubic,
 * bounce-out and a sine pulse.
 */
#include "studio/splash/splash_painter.h"
#include "studio/widgets/tamsu_wordmark.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace tamsu;
using namespace std::chrono;

namespace {

// The default canvas in logical pixels.
constexpr int W = 1440;
constexpr int H = 900;

// The image is sized in device pixels, and the ratio is set on it so that painting in logical
// units fills it; 1440×900 at 2.0 gives 2880×1800. The black fill is what isBlack tells ink from.
QImage blackImage(int width, int height, double ratio = 1.0)
{
    QImage image(int(width * ratio), int(height * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    return image;
}

QImage render(double seconds, std::optional<QString> message = std::nullopt, QSize size = {W, H},
              double ratio = 1.0)
{
    ElapsedNotifier elapsed;
    // Rounds to whole microseconds so that times like 0.1 s do not truncate to a microsecond short
    // of their value.
    elapsed.setValue(microseconds(std::llround(seconds * 1'000'000)));
    QImage image = blackImage(size.width(), size.height(), ratio);
    QPainter painter(&image);
    // A fresh painter for each render, given the logical size; the image's ratio maps it onto
    // device pixels.
    SplashPainter(&elapsed, std::move(message)).paint(painter, QSizeF(size));
    return image;
}

double statusTop(int height = H)
{
    // The status line begins 34 px below the wordmark's baseline; the tests split each image there
    // into the wordmark area above and the status area below.
    return SplashPainter::baselineFor(height) + 34;
}

double wordmarkLeft(int width = W)
{
    // The left edge of the wordmark when it is centred across the width.
    return (width - SplashPainter::wordmark().width()) / 2;
}

bool isBlack(QRgb pixel)
{
    // The alpha byte is ignored: only a pixel whose red, green and blue are all zero counts as
    // black.
    return (pixel & 0x00FFFFFF) == 0;
}

// Rows [top, bottom) and columns [left, right) of an image, with the pixels outside set to black.
QImage region(const QImage &image, int left, int top, int right, int bottom)
{
    // QRect built from two points includes both corners, hence the - 1 to turn the half-open
    // bounds into inclusive ones.
    return image.copy(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

// A run of inked rows, with top, bottom, left and right all inclusive.
struct Band {
    int top;
    int bottom;
    int left;
    int right;
    // The middle of the covered columns, e.g. columns 10..19 give 15.0.
    double centre() const { return (left + right + 1) / 2.0; }
};

// Runs of rows below `fromRow` that hold ink, each with its horizontal ink extent.
QList<Band> inkBands(const QImage &image, int fromRow)
{
    QList<Band> bands;
    bool inBand = false;
    // Each inked row either starts a new band after a blank row, or widens and lengthens the
    // current one; a blank row ends the band.
    for (int y = fromRow; y < image.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (!isBlack(image.pixel(x, y))) {
                if (left < 0) {
                    left = x;
                }
                right = x;
            }
        }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand) {
            bands.append({y, y, left, right});
            inBand = true;
        }
        Band &band = bands.last();
        band.bottom = y;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
    }
    return bands;
}

// The bounding box of the pixels that `accept` selects, within rows [0, belowRow).
QRect boundingBox(const QImage &image, int belowRow, const std::function<bool(QRgb)> &accept)
{
    // Starts as a null rectangle; QRect::united with a null rectangle returns the other one, so
    // the first accepted pixel sets the box. If no pixel is accepted the box stays empty, which
    // the callers check with isEmpty.
    QRect box;
    for (int y = 0; y < belowRow; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (accept(image.pixel(x, y))) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

bool isYellowish(QRgb pixel)
{
    // The dot's 0xFF/0xDE/0x59 keeps blue under half of red at any opacity, because fading scales
    // all channels together. Black fails on red, and pixels whose blue equals their red, such as
    // greys, fail too.
    return qRed(pixel) > 0 && qBlue(pixel) < qRed(pixel) / 2;
}

// The largest difference of any colour channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Iterates over a's size only, so both images must share it.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

int brightest(const QImage &image)
{
    int best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray is a weighted brightness from 0 to 255; 255 comes only from a white pixel.
            best = std::max(best, qGray(image.pixel(x, y)));
        }
    }
    return best;
}

// The wordmark's letters, all in place at full opacity, as the painter should show them.
QImage lettersInPlace(double ratio)
{
    // The reference: every letter at its final place and full opacity. A letter's box is drawn
    // with its top at the baseline minus the baseline's depth within the letter.
    const WordmarkLayout &layout = SplashPainter::wordmark();
    QImage image = blackImage(W, H, ratio);
    QPainter painter(&image);
    for (std::size_t i = 0; i < layout.letters().size(); ++i) {
        layout.letters()[i].draw(painter, QPointF(wordmarkLeft() + layout.letterOffsets()[i],
                                                  SplashPainter::baselineFor(H) - layout.baselineInLetter()));
    }
    return image;
}

} // namespace

class TestSplashPainter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startOfCycleShowsNoWordmark_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("first frame") << 0.0;
        QTest::newRow("next cycle") << 2.8;
    }

    void startOfCycleShowsNoWordmark()
    {
        QFETCH(double, seconds);
        const QImage image = render(seconds);
        // The wordmark area ends at floor(statusTop()); all of it must be black both at 0 s and at
        // 2.8 s, which shows the cycle restarting from nothing.
        const QImage above = region(image, 0, 0, W, int(std::floor(statusTop())));
        QCOMPARE(brightest(above), 0);
        QVERIFY(!inkBands(image, int(statusTop())).isEmpty()); // the status line stays
    }

    void lettersStandInPlaceAtOneSecond_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("standard screen") << 1.0;
        QTest::newRow("high-density screen") << 2.0;
    }

    void lettersStandInPlaceAtOneSecond()
    {
        QFETCH(double, ratio);
        const QImage image = render(1.0, std::nullopt, {W, H}, ratio);
        const WordmarkLayout &layout = SplashPainter::wordmark();
        // Left of the dot, which is still falling at 1.0 s (in device pixels).
        const int right =
            int(std::floor((wordmarkLeft() + layout.lettersWidth() + layout.gap()) * ratio)) - 1;
        const int bottom = int(std::floor(statusTop() * ratio));
        const QImage drawn = region(image, 0, 0, right, bottom);
        // Drawn in place, up to rounding at the edges (a shift by a pixel differs by far more).
        const int difference = largestDifference(drawn, region(lettersInPlace(ratio), 0, 0, right, bottom));
        QVERIFY2(difference <= 16, qPrintable(QString::number(difference)));
        // Full opacity: at least one letter pixel is pure white.
        QCOMPARE(brightest(drawn), 255);
    }

    void dotRestsOnTheBaselineAt1_35()
    {
        const QImage image = render(1.35);
        const WordmarkLayout &layout = SplashPainter::wordmark();
        const double baseline = SplashPainter::baselineFor(H);
        // Only the rows above the status line are searched, so status text can never be mistaken
        // for the dot.
        const QRect dot = boundingBox(image, int(statusTop()), isYellowish);
        QVERIFY(!dot.isEmpty());
        // dot.bottom() + 1 is the first row below the dot, which should be the baseline.
        QVERIFY2(std::abs(dot.bottom() + 1 - baseline) <= 1, qPrintable(QString::number(dot.bottom())));
        // The 1.5 px slack covers antialiased edge pixels that make the box a pixel larger.
        QVERIFY(std::abs(dot.height() - layout.dot()) <= 1.5);
        QVERIFY(std::abs(dot.width() - layout.dot()) <= 1.5);
        const double centreX = wordmarkLeft() + layout.lettersWidth() + layout.gap() + layout.dot() / 2;
        // QRect::center() rounds down for an even width; adding 0.5 gives the geometric centre.
        QVERIFY(std::abs(dot.center().x() + 0.5 - centreX) <= 1);
        QCOMPARE(image.pixel(int(centreX), int(baseline - layout.dot() / 2)), qRgb(0xFF, 0xDE, 0x59));
    }

    void wordmarkFadesOutAt2_6()
    {
        const QImage image = render(2.6);
        const WordmarkLayout &layout = SplashPainter::wordmark();
        // The fade runs 0.45 s from 2.35 s to 2.8 s; at 2.6 s it is 0.25 s in, so opacity is about
        // 0.444 and the brightest letter pixel is about 113.
        const double opacity = 1 - 0.25 / 0.45;
        const int right = int(std::floor(wordmarkLeft() + layout.lettersWidth() + layout.gap())) - 1;
        const int bottom = int(std::floor(statusTop()));
        QVERIFY(std::abs(brightest(region(image, 0, 0, right, bottom)) - 255 * opacity) <= 2);

        // The dot pulses back to its resting size at 2.6 s and is faded like the letters.
        const QRgb centre =
            image.pixel(int(wordmarkLeft() + layout.lettersWidth() + layout.gap() + layout.dot() / 2),
                        int(SplashPainter::baselineFor(H) - layout.dot() / 2));
        QVERIFY(std::abs(qRed(centre) - 0xFF * opacity) <= 2);
        QVERIFY(std::abs(qGreen(centre) - 0xDE * opacity) <= 2);
        QVERIFY(std::abs(qBlue(centre) - 0x59 * opacity) <= 2);

        // The status line does not fade: it equals the line of another moment with as many dots.
        QCOMPARE(region(image, 0, bottom, W, H), region(render(0.8), 0, bottom, W, H));
    }

    // Between the moments above: each letter's rise and opacity follow the ease-out
    // cubic, 0.1 s after the one before it.
    void lettersRiseOneAfterAnother_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("letter");
        QTest::newRow("T halfway, 0.2 s") << 0.2 << 0;
        QTest::newRow("A a quarter in, 0.2 s") << 0.2 << 1;
        QTest::newRow("M not yet, 0.2 s") << 0.2 << 2;
        QTest::newRow("U halfway, 0.6 s") << 0.6 << 4;
        QTest::newRow("S nearly in place, 0.65 s") << 0.65 << 3;
    }

    void lettersRiseOneAfterAnother()
    {
        QFETCH(double, seconds);
        QFETCH(int, letter);
        const WordmarkLayout &layout = SplashPainter::wordmark();
        // Letter i starts 0.1 s × i in and rises over 0.4 s. At 0.2 s the T has p = 0.5 and eased
        // = 0.875; the A has p = 0.25 and eased ≈ 0.578; the M has p = 0 and no ink yet.
        const double p = std::clamp((seconds - 0.1 * letter) / 0.4, 0.0, 1.0);
        const double eased = 1 - std::pow(1 - p, 3);
        // The letter's own columns, clear of its neighbours' ink.
        const int left = int(std::ceil(wordmarkLeft() + layout.letterOffsets()[letter])) + 3;
        const int right = int(std::floor(wordmarkLeft() + layout.letterOffsets()[letter] +
                                         layout.letters()[letter].width())) -
                          3;
        const int bottom = int(std::floor(statusTop()));
        const QImage moving = region(render(seconds), left, 0, right, bottom);
        // The letter's brightest pixel follows its opacity, 255 × eased, within 2 levels.
        QVERIFY2(std::abs(brightest(moving) - 255 * eased) <= 2,
                 qPrintable(QString::number(brightest(moving))));
        // With eased at 0 the letter has no ink and its bounding box would be empty, so there is
        // no rise to measure.
        if (eased <= 0) {
            return;
        }
        const QRect atRest = boundingBox(region(render(1.0), left, 0, right, bottom), bottom,
                                         [](QRgb pixel) { return !isBlack(pixel); });
        const QRect now = boundingBox(moving, bottom, [](QRgb pixel) { return !isBlack(pixel); });
        // A letter starts 26 px below its place and rises as eased goes from 0 to 1; the T at 0.2
        // s is 26 × 0.125 = 3.25 px low.
        const double rise = (1 - eased) * 26;
        QVERIFY2(std::abs(now.top() - atRest.top() - rise) <= 1,
                 qPrintable(QStringLiteral("%1 px lower, not %2").arg(now.top() - atRest.top()).arg(rise)));
    }

    // The dot's fall (bounce-out), its fade-in over the first fifth of the fall, its pulse
    // and the fade at the end of the cycle.
    void dotFollowsItsCurve_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("above"); // centre above its resting place
        QTest::addColumn<double>("size");  // diameter as a share of the layout's
        QTest::addColumn<double>("opacity");
        // The rows fit a fall from 110 px that starts at 0.65 s and lasts 0.7 s, ending at 1.35 s,
        // the moment the dot rests. At 0.72 s the fall is 0.1 of the way in, still in bounce-out's
        // first segment, 7.5625 t², which gives 0.0756. At 0.9 s it is 0.25/0.7 ≈ 0.357 in.
        const double bounceAt0_1 = 7.5625 * 0.1 * 0.1;
        const double q = 0.25 / 0.7;
        const double bounceAt0_9 = 7.5625 * q * q;
        // Opacity 0.15 s into the 0.45 s fade that starts at 2.35 s: about 0.667.
        const double fadeAt2_5 = 1 - 0.15 / 0.45;
        QTest::newRow("0.72 s, half faded in") << 0.72 << (1 - bounceAt0_1) * 110 << 1.0 << 0.5;
        QTest::newRow("0.9 s, nearly down") << 0.9 << (1 - bounceAt0_9) * 110 << 1.0 << 1.0;
        // The pulse fits 1 + 0.14 sin(2π (t - 1.4) / 0.8). At 1.6 s a quarter period gives 1.14,
        // at 2.0 s three quarters give 0.86, and at 2.6 s one and a half give 1 again.
        QTest::newRow("1.6 s, largest") << 1.6 << 0.0 << 1.14 << 1.0;
        QTest::newRow("2.0 s, smallest") << 2.0 << 0.0 << 0.86 << 1.0;
        QTest::newRow("2.5 s, fading")
            << 2.5 << 0.0 << 1 + 0.14 * std::sin(1.1 * 2 * std::numbers::pi / 0.8) << fadeAt2_5;
    }

    void dotFollowsItsCurve()
    {
        QFETCH(double, seconds);
        QFETCH(double, above);
        QFETCH(double, size);
        QFETCH(double, opacity);
        const WordmarkLayout &layout = SplashPainter::wordmark();
        const QImage image = render(seconds);
        const QRect dot = boundingBox(image, int(statusTop()), isYellowish);
        QVERIFY(!dot.isEmpty());
        const double centreX = wordmarkLeft() + layout.lettersWidth() + layout.gap() + layout.dot() / 2;
        // At rest the dot's centre is half a diameter above the baseline; `above` raises it during
        // the fall.
        const double centreY = SplashPainter::baselineFor(H) - layout.dot() / 2 - above;
        QVERIFY2(std::abs(dot.center().y() + 0.5 - centreY) <= 1,
                 qPrintable(QStringLiteral("%1, not %2").arg(dot.center().y() + 0.5).arg(centreY)));
        QVERIFY(std::abs(dot.center().x() + 0.5 - centreX) <= 1);
        // The area covered, from the green channel of the dot's pixels at that opacity
        // (antialiased edges count by their share), gives the radius.
        double covered = 0;
        for (int y = dot.top(); y <= dot.bottom(); ++y) {
            for (int x = dot.left(); x <= dot.right(); ++x) {
                // Each pixel's green over the fully covered green at this opacity is its share of
                // coverage, so the sum is the dot's area in pixels.
                covered += qGreen(image.pixel(x, y)) / (0xDE * opacity);
            }
        }
        const double radius = layout.dot() / 2 * size;
        // The measured area must be within 3% of πr² for the expected diameter.
        QVERIFY2(std::abs(covered - std::numbers::pi * radius * radius) <=
                     0.03 * std::numbers::pi * radius * radius,
                 qPrintable(
                     QStringLiteral("%1 px², not %2").arg(covered).arg(std::numbers::pi * radius * radius)));
        const QRgb centre = image.pixel(int(centreX), int(centreY));
        QVERIFY2(std::abs(qRed(centre) - 0xFF * opacity) <= 2, qPrintable(QString::number(qRed(centre))));
        QVERIFY(std::abs(qGreen(centre) - 0xDE * opacity) <= 2);
        QVERIFY(std::abs(qBlue(centre) - 0x59 * opacity) <= 2);
    }

    void statusStyle()
    {
        const PaintedTextStyle &style = SplashPainter::statusStyle();
        QCOMPARE(style.color, QColor::fromRgba(0xFF787C84));
        QCOMPARE(style.font.pixelSize(), 15);
        QCOMPARE(style.font.weight(), QFont::Normal);
        QCOMPARE(style.height, 1.25);
        QVERIFY(style.font.families().contains(QStringLiteral("Segoe UI")));
        // Two lines at 15 px with a line height of 1.25 give 37.5 px.
        QCOMPARE(PaintedText(QStringLiteral("a\nb"), style).height(), 2 * 15 * 1.25);
    }

    void loadingLineCountsDots_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("dots");
        QTest::newRow("0.39 s") << 0.39 << 0;
        QTest::newRow("0.4 s") << 0.4 << 1;
        QTest::newRow("0.8 s") << 0.8 << 2;
        QTest::newRow("1.2 s") << 1.2 << 3;
        QTest::newRow("1.7 s") << 1.7 << 0;
        QTest::newRow("3.0 s, by the whole time") << 3.0 << 3;
    }

    void loadingLineCountsDots()
    {
        QFETCH(double, seconds);
        QFETCH(int, dots);
        const QImage image = render(seconds);
        const int top = int(std::floor(statusTop()));

        // The line starts where the three-dot line would, whatever the number of dots.
        const PaintedText full(QStringLiteral("Loading studio..."), SplashPainter::statusStyle());
        // The reference is placed where the full three-dot line would be centred, so the text must
        // not shift as dots come and go.
        const PaintedText expected(QStringLiteral("Loading studio") + QString(dots, QLatin1Char('.')),
                                   SplashPainter::statusStyle());
        QImage reference = blackImage(W, H);
        {
            QPainter painter(&reference);
            expected.draw(painter, QPointF((W - full.width()) / 2, statusTop()));
        }
        // Every pixel of the status rows must match the reference exactly.
        QCOMPARE(region(image, 0, top, W, H), region(reference, 0, top, W, H));
    }

    // An empty message draws the same as no message: the loading line.
    void emptyMessageShowsTheLoadingLine() { QCOMPARE(render(0.5, QString()), render(0.5)); }

    void messageLinesAreCentred_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("canvasWidth");
        QTest::addColumn<int>("minLines");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("line break")
            << QStringLiteral(
                   "TAMSU Studio couldn't load.\nCheck your internet connection, then press F5 to try again.")
            << W << 2 << 2;
        QTest::newRow("wrapped")
            << QStringLiteral(
                   "TAMSU Studio couldn't load.\nCheck your internet connection, then press F5 to try again.")
            << 300 << 3 << 6;
    }

    void messageLinesAreCentred()
    {
        QFETCH(QString, message);
        QFETCH(int, canvasWidth);
        QFETCH(int, minLines);
        QFETCH(int, maxLines);
        const QImage image = render(1.0, message, QSize(canvasWidth, H));
        const QList<Band> bands = inkBands(image, int(statusTop()));
        // At 1440 px the explicit break gives exactly two lines; at 300 px wrapping adds lines,
        // from 3 to 6 depending on the font.
        QVERIFY(bands.size() >= minLines && bands.size() <= maxLines);
        for (const Band &band : bands) {
            QVERIFY2(std::abs(band.centre() - canvasWidth / 2.0) <= 2,
                     qPrintable(QStringLiteral("%1..%2").arg(band.left).arg(band.right)));
            // Every line keeps a margin of at least 16 px on both sides.
            QVERIFY(band.left >= 16 && band.right < canvasWidth - 16);
        }
    }

    void canvasNarrowerThan32LaysOutInZeroWidth()
    {
        // A 20 px canvas in the middle of a wider image, so that the lines overflowing
        // the canvas can be seen.
        ElapsedNotifier elapsed;
        QImage image = blackImage(220, H);
        {
            QPainter painter(&image);
            // The 20 px canvas spans x 100..120, so centred lines should centre on x = 110 and may
            // overflow both sides.
            painter.translate(100, 0);
            SplashPainter(&elapsed, QStringLiteral("TAMSU Studio couldn't start:\nboom"))
                .paint(painter, QSizeF(20, H));
        }
        const QList<Band> bands = inkBands(image, int(statusTop()));
        // Laid out in zero width, each of the five words in "TAMSU Studio couldn't start:" and
        // "boom" breaks onto its own line.
        QVERIFY(bands.size() >= 4); // every word stands on a line of its own
        for (const Band &band : bands) {
            QVERIFY2(std::abs(band.centre() - 110) <= 3,
                     qPrintable(QStringLiteral("%1..%2").arg(band.left).arg(band.right)));
        }
    }

    void everythingThatChangesIsInTheMovingArea_data()
    {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("ratio");
        QTest::newRow("loading") << std::optional<QString>() << QSize(W, H) << 1.0;
        QTest::newRow("loading, odd size, scaled 1.5") << std::optional<QString>() << QSize(641, 481) << 1.5;
        QTest::newRow("loading, scaled 2") << std::optional<QString>() << QSize(W, H) << 2.0;
        QTest::newRow("message") << std::optional<QString>(
                                        QStringLiteral("TAMSU Studio couldn't load.\nRetrying"))
                                 << QSize(W, H) << 1.0;
    }

    // A frame redraws only the moving area: from one frame to the next (60 a second, over two
    // cycles of the wordmark and every count of the loading line's dots) no pixel outside it
    // changes. The area is a small part of a window's size.
    void everythingThatChangesIsInTheMovingArea()
    {
        QFETCH(std::optional<QString>, message);
        QFETCH(QSize, size);
        QFETCH(double, ratio);
        ElapsedNotifier elapsed;
        const SplashPainter painter(&elapsed, message);
        const QRectF area = painter.movingArea(QSizeF(size));
        // The logical area is widened outward to whole device pixels: floor on the left and top,
        // ceil on the right and bottom, then - 1 for QRect's inclusive corner. A left edge of 10.3
        // at ratio 1.5 becomes column 15.
        const QRect inDevice(
            QPoint(int(std::floor(area.left() * ratio)), int(std::floor(area.top() * ratio))),
            QPoint(int(std::ceil(area.right() * ratio)) - 1, int(std::ceil(area.bottom() * ratio)) - 1));
        QImage previous = render(0, message, size, ratio);
        // 360 frames cover 0 to 6 s: more than two 2.8 s wordmark cycles, and several 1.6 s rounds
        // of zero to three dots.
        for (int frame = 1; frame <= 6 * 60; ++frame) {
            const QImage next = render(frame / 60.0, message, size, ratio);
            for (int y = 0; y < next.height(); ++y) {
                // ARGB32_Premultiplied stores one QRgb per pixel, so each scan line can be
                // compared as an array of them.
                const auto *a = reinterpret_cast<const QRgb *>(previous.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(next.constScanLine(y));
                for (int x = 0; x < next.width(); ++x) {
                    if (a[x] != b[x] && !inDevice.contains(x, y))
                        QFAIL(qPrintable(QStringLiteral("frame %1: pixel %2,%3 changed outside %4,%5 %6x%7")
                                             .arg(frame)
                                             .arg(x)
                                             .arg(y)
                                             .arg(inDevice.x())
                                             .arg(inDevice.y())
                                             .arg(inDevice.width())
                                             .arg(inDevice.height())));
                }
            }
            previous = next;
        }
        const QRectF inWindow = painter.movingArea(QSizeF(1440, 900));
        // In a 1440×900 window the moving area must cover less than a tenth of the pixels.
        QVERIFY2(inWindow.width() * inWindow.height() < 1440 * 900 / 10,
                 qPrintable(QStringLiteral("%1x%2").arg(inWindow.width()).arg(inWindow.height())));
    }

    void repaintsForAnotherMessageOrClock()
    {
        ElapsedNotifier one;
        ElapsedNotifier other;
        const SplashPainter painter(&one, QStringLiteral("a"));
        // Only the same clock with the same message skips the repaint; a different message, a
        // missing message or another clock each require one.
        QVERIFY(!SplashPainter(&one, QStringLiteral("a")).shouldRepaint(painter));
        QVERIFY(SplashPainter(&one, QStringLiteral("b")).shouldRepaint(painter));
        QVERIFY(SplashPainter(&one, std::nullopt).shouldRepaint(painter));
        QVERIFY(SplashPainter(&other, QStringLiteral("a")).shouldRepaint(painter));
    }
};

QTEST_MAIN(TestSplashPainter)
#include "tst_splash_painter.moc"
