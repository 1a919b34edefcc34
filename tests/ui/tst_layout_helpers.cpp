/*
 * Tests the UI helpers: Responsive's size thresholds, CenteredMaxWidth's placement of its child,
 * the palette and font constants, and how DropShadow and paintBoxShadows render. The widget tests
 * build real widgets, show or grab them, and then read child geometry or pixel colours. The colour
 * checks compare exact ARGB values.
 */
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/centered_max_width.h"
#include "ui/responsive.h"
#include "ui/theme.h"

using namespace tamsu;

namespace {

// Makes a widget that paints its whole background in one colour, so grabbed images show where it
// lies.
QWidget *colorBox(const QColor &color, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    return w;
}

// A window of the given size holding one CenteredMaxWidth around a 700-wide child.
struct Frame {
    QWidget window;
    CenteredMaxWidth *centered;
    QWidget *child;

    // The centred box's geometry is set directly to the full size because nothing lays it out in
    // the window, and the child's minimum width is cleared so that only the cap decides its width.
    Frame(QSize size, int maxWidth, QMargins padding = {})
    {
        child = colorBox(Qt::blue);
        child->setMinimumWidth(0);
        centered = new CenteredMaxWidth(child, maxWidth, padding, &window);
        window.resize(size);
        centered->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
    }
};

} // namespace

class TestLayoutHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void responsiveThresholds_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<bool>("extended");
        // The rows expect a tablet when the shorter side is at least 600, and an extended side nav
        // when the width is at least 1200 whatever the height; 1440 x 599 is extended without
        // being a tablet.
        QTest::newRow("1199 x 599") << QSize(1199, 599) << false << false;
        QTest::newRow("1200 x 600") << QSize(1200, 600) << true << true;
        QTest::newRow("900 x 700") << QSize(900, 700) << true << false;
        QTest::newRow("600 x 600") << QSize(600, 600) << true << false;
        QTest::newRow("1440 x 599") << QSize(1440, 599) << false << true;
        QTest::newRow("599 x 1000") << QSize(599, 1000) << false << false;
    }

    void responsiveThresholds()
    {
        QFETCH(QSize, window);
        QFETCH(bool, tablet);
        QFETCH(bool, extended);
        QCOMPARE(Responsive::isTablet(window), tablet);
        QCOMPARE(Responsive::extendedSideNav(window), extended);
        // The widget forms read the window that holds the widget.
        QWidget top;
        top.resize(window);
        // The small child's own 10 x 10 size must not matter; only the size of its top-level
        // window counts.
        QWidget *inner = colorBox(Qt::red, &top);
        inner->resize(10, 10);
        QCOMPARE(Responsive::isTablet(inner), tablet);
        QCOMPARE(Responsive::extendedSideNav(inner), extended);
    }

    void centeredMaxWidthOnAPhoneIsTheChild()
    {
        // 700 x 500: the shorter side is below 600, a phone.
        Frame f(QSize(700, 500), 500, QMargins(10, 10, 10, 10));
        // On a phone the cap and the padding are both ignored: the child fills the box.
        QCOMPARE(f.child->geometry(), QRect(0, 0, 700, 500));
    }

    void centeredMaxWidthOnATabletCentresAndCaps()
    {
        Frame f(QSize(1000, 700), 500);
        // On a tablet the 500 cap is centred, (1000 - 500) / 2 = 250 from the left, at full
        // height.
        QCOMPARE(f.child->geometry(), QRect(250, 0, 500, 700));
        // Narrower than the cap: the child takes the whole width.
        Frame narrow(QSize(700, 800), 760);
        QCOMPARE(narrow.child->geometry(), QRect(0, 0, 700, 800));
    }

    void centeredMaxWidthPadsAroundTheCappedChild()
    {
        Frame f(QSize(1000, 700), 500, QMargins(20, 8, 20, 8));
        // The padding's top and bottom 8 shrink the height to 700 - 16 = 684; the 20 at each side
        // does not move the centred 500 column, which stays at 250.
        QCOMPARE(f.child->geometry(), QRect(250, 8, 500, 684));
    }

    void centeredMaxWidthFollowsTheWindow()
    {
        Frame f(QSize(1000, 700), 760);
        QCOMPARE(f.child->width(), 760);
        // The window becomes a phone while the centred box keeps its own size.
        f.window.resize(1000, 500);
        // Only the window changed, yet the child now takes the box's full 1000, so the choice
        // follows the window's size, not the box's.
        QCOMPARE(f.child->width(), 1000);
    }

    void centeredMaxWidthKeepsAFixedHeightChildAtTheTop()
    {
        Frame f(QSize(1000, 700), 500);
        f.child->setFixedHeight(120);
        // A new geometry makes the box lay the child out again; a fixed-height child keeps its 120
        // and sits at the top instead of being centred vertically.
        f.centered->setGeometry(0, 0, 1000, 701);
        QCOMPARE(f.child->geometry(), QRect(250, 0, 500, 120));
    }

    void paletteValues()
    {
        // These are exact ARGB values with alpha in the top byte; amberTint is amber's RGB at
        // alpha 0x1A.
        QCOMPARE(AppColors::amber.rgba(), 0xFFFFC107u);
        QCOMPARE(AppColors::ink.rgba(), 0xFF111827u);
        QCOMPARE(AppColors::textSecondary.rgba(), 0xFF6B7280u);
        QCOMPARE(AppColors::textMuted.rgba(), 0xFF9CA3AFu);
        QCOMPARE(AppColors::border.rgba(), 0xFFE5E7EBu);
        QCOMPARE(AppColors::danger.rgba(), 0xFFEF4444u);
        QCOMPARE(AppColors::success.rgba(), 0xFF10B981u);
        QCOMPARE(AppColors::amberTint.rgba(), 0x1AFFC107u);
        QCOMPARE(AppColors::tile.rgba(), 0xFFF1F3F6u);
        QCOMPARE(AppColors::pageBackground.rgba(), 0xFFF7F8FAu);
        QCOMPARE(AppColors::divider.rgba(), 0xFFEEF0F3u);
        QCOMPARE(Theme::studioYellow.rgba(), 0xFFFFDE59u);
        QCOMPARE(Theme::studioBlack.rgba(), 0xFF0B0B0Du);
        QCOMPARE(Theme::studioDarkGrey.rgba(), 0xFF16161Au);
    }

    void shadowStyles()
    {
        const QList<BoxShadow> card = AppColors::cardShadow();
        QCOMPARE(card.size(), 1);
        // The default card shadow is one layer with blur 18, 6 down, in ink at alpha 13; the two
        // arguments below replace the blur and the vertical offset.
        QCOMPARE(card[0].blurRadius, 18.0);
        QCOMPARE(card[0].offset, QPointF(0, 6));
        QCOMPARE(card[0].spreadRadius, 0.0);
        QCOMPARE(card[0].color.rgb(), AppColors::ink.rgb());
        QCOMPARE(card[0].color.alpha(), 13);
        const QList<BoxShadow> bar = AppColors::cardShadow(14, -2);
        QCOMPARE(bar[0].blurRadius, 14.0);
        QCOMPARE(bar[0].offset, QPointF(0, -2));
        // accentShadow(16, 6) is amber at alpha 0x59 with blur 16 and offset 6; its sigma, checked
        // below, is 16 * 0.57735 + 0.5 ≈ 9.74.
        const QList<BoxShadow> accent = AppColors::accentShadow(16, 6);
        QCOMPARE(accent.size(), 1);
        QCOMPARE(accent[0].color.rgba(), 0x59FFC107u);
        QCOMPARE(accent[0].blurRadius, 16.0);
        QCOMPARE(accent[0].offset, QPointF(0, 6));
        // The design's blur radius maps to a Gaussian's sigma.
        QVERIFY(qAbs(accent[0].sigma() - (16 * 0.57735 + 0.5)) < 1e-9);
    }

    void shadowIsPaintedBelowTheCard_data()
    {
        QTest::addColumn<bool>("accent");
        QTest::newRow("card shadow") << false;
        QTest::newRow("accent shadow") << true;
    }

    void shadowIsPaintedBelowTheCard()
    {
        QFETCH(bool, accent);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, Qt::white);
        page.setPalette(pal);
        page.resize(400, 300);
        QWidget *card = colorBox(Qt::white, &page);
        card->setGeometry(100, 100, 200, 80);
        new DropShadow(card, accent ? AppColors::accentShadow(16, 6) : AppColors::cardShadow(), 16);
        page.show();
        // The card (100..300 across, 100..180 down) is white on a white page, so any darker pixel
        // comes from the shadow.
        const QImage shot = page.grab().toImage();
        // Just below the card's bottom edge, the shadow darkens the page.
        const QColor under = shot.pixelColor(200, 184);
        // y 184 is 4 px below the card's bottom edge at 180, and y 96 is 4 px above its top edge.
        QVERIFY2(under.lightness() < 250, qPrintable(under.name()));
        if (accent) {
            // Amber: red and green stay high, blue drops.
            QVERIFY(under.blue() < under.red() - 10);
        }
        // The offset pushes it down: more shadow below than above.
        QVERIFY(shot.pixelColor(200, 184).lightness() < shot.pixelColor(200, 96).lightness());
        // Far away there is none, and the card itself is untouched.
        QCOMPARE(shot.pixelColor(200, 290), QColor(Qt::white));
        // y 290 is 110 px below the card, past the shadow's reach; y 140 is inside the card, which
        // the shadow must leave white.
        QCOMPARE(shot.pixelColor(200, 140), QColor(Qt::white));
    }

    void shadowsNestAndFollowTheirWidget()
    {
        // A shadowed button inside a shadowed card, the card given its parent after the shadow.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter")));
        QWidget page;
        page.resize(400, 300);
        QWidget *card = colorBox(Qt::white);
        auto *cardShadow = new DropShadow(card, AppColors::cardShadow(), 16);
        // The card gets its parent only after its DropShadow exists, so the shadow must follow it
        // to the page, as checked below.
        card->setParent(&page);
        card->setGeometry(50, 50, 300, 200);
        QWidget *button = colorBox(AppColors::amber, card);
        button->setGeometry(20, 120, 260, 50);
        auto *buttonShadow = new DropShadow(button, AppColors::accentShadow(16, 6), 14);
        page.show();
        QCOMPARE(DropShadow::of(card), cardShadow);
        QCOMPARE(cardShadow->parentWidget(), &page);
        QCOMPARE(buttonShadow->parentWidget(), card);
        QVERIFY(cardShadow->isVisible());
        QVERIFY(cardShadow->geometry().contains(card->geometry()));
        const QImage shot = page.grab().toImage();
        // The button's amber shadow shows on the card below the button.
        const QColor under = shot.pixelColor(200, 50 + 120 + 50 + 4);
        // In page coordinates, (200, 224) is 4 px below the button's bottom edge: card top 50 +
        // button top 120 + button height 50.
        QVERIFY2(under.blue() < under.red() - 10, qPrintable(under.name()));
        card->move(60, 40);
        // After the card moves, its shadow's geometry is the card's new rectangle grown by
        // shadowExtent on each side.
        QCOMPARE(cardShadow->geometry(),
                 QRect(60, 40, 300, 200).marginsAdded(shadowExtent(AppColors::cardShadow()).toMargins()));
        card->hide();
        QVERIFY(!cardShadow->isVisible());
        QPointer<DropShadow> gone = buttonShadow;
        delete button;
        // QTRY_VERIFY accepts the shadow going away either at once or after events are processed.
        QTRY_VERIFY(gone.isNull());
    }

    void paintedShadowReachesAboutThreeSigma()
    {
        const QList<BoxShadow> shadows{BoxShadow{QColor(0, 0, 0, 255), QPointF(0, 0), 10, 0}};
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        // This draws a black 100 x 100 box at (50, 50) with blur 10, which gives sigma = 10 *
        // 0.57735 + 0.5 ≈ 6.27; x 150 is its right edge.
        paintBoxShadows(p, QRectF(50, 50, 100, 100), 0, shadows);
        p.end();
        const qreal sigma = shadows[0].sigma();
        // At the box's edge a Gaussian edge is half covered.
        QVERIFY(qAbs(image.pixelColor(150, 100).red() - 128) < 16);
        // Two sigma out, about 2 % remain; four sigma out, nothing.
        QVERIFY(image.pixelColor(150 + int(2 * sigma), 100).red() > 240);
        // About 4 sigma ≈ 25 px out, the image is pure white, and the painted extent must reach at
        // least 3 sigma ≈ 18.8 px.
        QCOMPARE(image.pixelColor(150 + int(4 * sigma), 100).red(), 255);
        QVERIFY(shadowExtent(shadows).right() >= 3 * sigma);
    }

    void themeFonts()
    {
        const QFont f = Theme::font(32, QFont::Bold, 2);
        QCOMPARE(f.pixelSize(), 32);
        QCOMPARE(f.weight(), QFont::Bold);
        QCOMPARE(f.letterSpacing(), 2.0);
        QCOMPARE(f.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(f.families().first(), Theme::fontFamilies().first());
    }
};

// Runs each private slot as a test under a QApplication, which the widget tests need.
QTEST_MAIN(TestLayoutHelpers)
#include "tst_layout_helpers.moc"
