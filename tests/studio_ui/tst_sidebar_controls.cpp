/*
 * Tests the send-to-phone button and the sidebar geometry. `SidebarGeometry` gives a top offset
 * and a fit test for a height and a scale. The pill's glyph and bold label are laid out at two
 * scales. A left click on the pill runs the callback whether or not the mouse hovered first. The
 * hover colour animation turns back from wherever it is, and the tooltip shows only after the
 * mouse rests. The helpers find the pill by object name, read its animated colour from a dynamic
 * property and send enter and leave events straight to a widget rather than through its window.
 */
#include "studio/sidebar/sidebar_controls.h"
#include "ui/tooltip.h"

#include <QEnterEvent>
#include <QFontInfo>
#include <QLabel>
#include <QVariantAnimation>
#include <QtTest>

using namespace tamsu;

namespace {

// The two ends of the hover animation, the pill's background at rest and when fully hovered; the
// animation test compares colours against both.
const QColor resting = QColor::fromRgba(0xFFF4F4F5);
const QColor yellow = QColor::fromRgba(0xFFFFDE59);

// Looks the pill up by its object name, so it yields null if no child has that name; the tap test
// checks for that before using it.
QWidget *pillOf(SendToPhoneButton &button)
{
    return button.findChild<QWidget *>(QStringLiteral("SidebarButton"));
}

QColor backgroundOf(QWidget *pill)
{
    // The pill exposes its animated colour as the dynamic "background" property; if the property
    // is missing, this yields an invalid QColor and every comparison fails.
    return pill->property("background").value<QColor>();
}

void enter(QWidget *widget)
{
    // Local, window and global positions all point at (10, 10) inside the widget, so the pill sees
    // an ordinary entry without any real pointer movement.
    QEnterEvent event(QPointF(10, 10), QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// True only when the colour differs from both ends and each of red, green and blue lies strictly
// between the ends' channels (a channel the ends share is let through). For example, with resting
// red 0xF4 and yellow red 0xFF, a red of 0xF9 passes and 0xF4 fails.
bool strictlyBetween(const QColor &value, const QColor &a, const QColor &b)
{
    const auto between = [](int v, int x, int y) {
        return (v > std::min(x, y) && v < std::max(x, y)) || x == y;
    };
    return value != a && value != b && between(value.red(), a.red(), b.red()) &&
           between(value.green(), a.green(), b.green()) && between(value.blue(), a.blue(), b.blue());
}

} // namespace

class TestSidebarControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("top");
        QTest::addColumn<bool>("fits");
        // The rows pin top at height minus 112 times the scale (612 gives 500; 1224 at scale 2
        // gives 1000). They put the fit limit strictly above 612 times the scale, so exactly 612,
        // or 1224 at scale 2, does not fit.
        QTest::newRow("612") << 612.0 << 1.0 << 500.0 << false;
        QTest::newRow("612.5") << 612.5 << 1.0 << 500.5 << true;
        QTest::newRow("613") << 613.0 << 1.0 << 501.0 << true;
        QTest::newRow("small") << 300.0 << 1.0 << 188.0 << false;
        QTest::newRow("scale 2, at the limit") << 1224.0 << 2.0 << 1000.0 << false;
        QTest::newRow("scale 2, above it") << 1225.0 << 2.0 << 1001.0 << true;
    }

    void geometry()
    {
        QFETCH(double, height);
        QFETCH(double, scale);
        QFETCH(double, top);
        QFETCH(bool, fits);
        const SidebarGeometry geometry{height, scale};
        QCOMPARE(geometry.top(), top);
        QCOMPARE(geometry.fits(), fits);
    }

    // One row centred in the pill: the phone glyph's box, a gap, and the bold label in ink.
    void pillContentFollowsTheScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("scale 1") << 1.0;
        QTest::newRow("scale 2") << 2.0;
    }

    void pillContentFollowsTheScale()
    {
        QFETCH(double, scale);
        SendToPhoneButton button(scale, [] {});
        // The button's logical 172×42 size grows with the scale, 344×84 at scale 2.
        button.resize(int(172 * scale), int(42 * scale));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QWidget *pill = pillOf(button);
        QCOMPARE(pill->geometry(), button.rect());
        auto *label = pill->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Send to phone"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF0B0B0D));
        QCOMPARE(label->font().weight(), QFont::Bold);
        // 40/3 is about 13.33 px at scale 1 and 26.67 px at scale 2; one pixel of slack covers the
        // font rounding to a whole pixel size.
        QVERIFY(std::abs(QFontInfo(label->font()).pixelSize() - 40.0 / 3.0 * scale) <= 1);
        QWidget *glyph = nullptr;
        // Whichever direct child of the pill is not the label is taken as the glyph; if there were
        // several, the last one found would win.
        for (QWidget *child : pill->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child != label) {
                glyph = child;
            }
        }
        QVERIFY(glyph);
        QCOMPARE(glyph->size(), QSize(int(16 * scale), int(20 * scale)));
        // QRect::right() is left + width - 1, so subtracting one more counts the empty columns
        // between glyph and label: 8 at scale 1, 16 at scale 2.
        QCOMPARE(label->geometry().left() - glyph->geometry().right() - 1, int(8 * scale));
        // Centred: as much room on the left of the glyph as on the right of the label.
        const int leftRoom = glyph->geometry().left();
        // The same inclusive right() convention: the columns after the label's last one, up to the
        // pill's last column.
        const int rightRoom = pill->width() - 1 - label->geometry().right();
        QVERIFY2(std::abs(leftRoom - rightRoom) <= 1,
                 qPrintable(QStringLiteral("%1 / %2").arg(leftRoom).arg(rightRoom)));
        // Vertical centring: the glyph's middle must lie within a pixel of the pill's middle, e.g.
        // a 20 px glyph at top 11 in a 42 px pill.
        QVERIFY(std::abs(glyph->geometry().top() + glyph->height() / 2.0 - pill->height() / 2.0) <= 1);
    }

    void tapRunsWithOrWithoutHover()
    {
        int taps = 0;
        SendToPhoneButton button(1.0, [&taps] { ++taps; });
        button.resize(172, 42);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QWidget *pill = pillOf(button);
        QVERIFY(pill);

        // Straight onto the pill, no hover first; the label's part of the box counts too.
        QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(86, 21));
        QCOMPARE(taps, 1);
        // Through the window: the mouse moves in (hovering) and clicks near an edge.
        QTest::mouseMove(button.windowHandle(), QPoint(3, 3));
        QTest::mouseClick(button.windowHandle(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(taps, 2);
        // Other buttons do not tap.
        QTest::mouseClick(pill, Qt::RightButton, {}, QPoint(86, 21));
        QCOMPARE(taps, 2);
        // Released outside the pill: no tap.
        QTest::mousePress(pill, Qt::LeftButton, {}, QPoint(86, 21));
        QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(400, 21));
        QCOMPARE(taps, 2);
    }

    void hoverAnimatesTheBackgroundBothWays()
    {
        SendToPhoneButton button(1.0, [] {});
        button.resize(172, 42);
        QWidget *pill = pillOf(button);
        auto *animation = pill->findChild<QVariantAnimation *>();
        QVERIFY(animation);
        QCOMPARE(backgroundOf(pill), resting);

        enter(pill);
        QVERIFY(pill->property("hovered").toBool());
        // Entering starts a 90 ms animation. Pausing it and setting 45 ms freezes the colour
        // halfway, so the check does not depend on timing.
        QCOMPARE(animation->duration(), 90);
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        animation->pause();
        animation->setCurrentTime(45);
        const QColor halfway = backgroundOf(pill);
        QVERIFY(strictlyBetween(halfway, resting, yellow));

        // Leaving halfway turns back from where the colour is, without a jump.
        leave(pill);
        QVERIFY(!pill->property("hovered").toBool());
        animation->pause();
        animation->setCurrentTime(0);
        QCOMPARE(backgroundOf(pill), halfway);
        animation->resume();
        // Waits for the resumed animation to run to its end.
        QTRY_COMPARE(backgroundOf(pill), resting);

        enter(pill);
        QTRY_COMPARE(backgroundOf(pill), yellow);
    }

    void tooltipWaitsForTheMouseToRest()
    {
        SendToPhoneButton button(1.0, [] {});
        button.resize(172, 42);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QWidget *pill = pillOf(button);
        const Tooltip *tooltip = Tooltip::of(pill);
        QVERIFY(tooltip);
        QCOMPARE(tooltip->delay(), std::chrono::milliseconds(500));
        QCOMPARE(tooltip->text(), QStringLiteral("Send images to your phone with a QR code"));

        // Leaving before 500 ms: no tooltip, not even later.
        enter(pill);
        // Leaving after 100 ms, then waiting 600 ms, outlasts the 500 ms delay counted from the
        // entry, so a timer that survived the leave would have shown the tooltip.
        QTest::qWait(100);
        leave(pill);
        QTest::qWait(600);
        QVERIFY(!tooltip->isShowing());

        enter(pill);
        // Nothing shows at the moment of entry; QTRY's default timeout of several seconds leaves
        // room for the 500 ms delay.
        QVERIFY(!tooltip->isShowing());
        QTRY_VERIFY(tooltip->isShowing());
        leave(pill);
        QVERIFY(!tooltip->isShowing());
    }
};

QTEST_MAIN(TestSidebarControls)
#include "tst_sidebar_controls.moc"
