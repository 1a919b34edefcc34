/*
 * Tests the overlays a PageStack hosts over its pages: timed snack bars, a drawer that slides in
 * from the trailing edge, hover tooltips and the file picker. Before each test, init makes a fresh
 * 800×600 stack, shows it and pushes a white page, and cleanup deletes it. Geometry and colour
 * checks read pixels from a grab of the whole stack. Timing checks use elapsed clocks or retries
 * with long timeouts, so slow machines still pass. The file picker tests queue answers in advance,
 * so only one of them opens a real dialog.
 */
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFileDialog>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "ui/end_drawer.h"
#include "ui/file_picker.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "ui/tooltip.h"
#include "ui/transition_overlay.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

QWidget *colorPage(const QColor &color, QWidget *parent = nullptr)
{
    auto *page = new QWidget(parent);
    // Without auto-fill the palette's Window colour is not painted, so grabs would show whatever
    // lies under the page.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, color);
    page->setPalette(p);
    return page;
}

// Only red, green and blue are compared, and alpha is ignored, so small anti-aliasing and blending
// shifts still count as a match.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QIcon solidIcon(const QColor &color)
{
    // The pixmap is 24×24, so an offset of 12 from the icon's start lands in its middle.
    QPixmap pm(24, 24);
    pm.fill(color);
    return QIcon(pm);
}

SnackBar snack(const QString &text, std::chrono::milliseconds duration = SnackBar::defaultDuration)
{
    SnackBar s;
    s.text = text;
    s.duration = duration;
    return s;
}

} // namespace

class TestUiOverlays : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_stack = new PageStack;
        m_stack->resize(800, 600);
        m_stack->show();
        // The grabs and visibility checks below need the window really exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_stack));
        m_page = colorPage(Qt::white);
        m_stack->push(m_page);
    }

    void cleanup()
    {
        delete m_stack;
        m_stack = nullptr;
    }

    void snackBarStaysForTheDefaultFourSeconds()
    {
        SnackBarController *bars = m_stack->snackBars();
        // Measured against the clock since the show, so a slow machine reads the same answer.
        QElapsedTimer since;
        since.start();
        m_stack->showSnackBar(snack(QStringLiteral("Could not open terms & conditions")));
        QVERIFY(bars->isShowing());
        QCOMPARE(bars->current().text, QStringLiteral("Could not open terms & conditions"));
        const auto remaining = bars->remaining();
        // Example: if 30 ms passed between starting the clock and reading remaining, at least 3969
        // ms must be left; the extra 1 ms absorbs rounding.
        QVERIFY2(remaining >= 4000ms - std::chrono::milliseconds(since.elapsed()) - 1ms,
                 qPrintable(QString::number(remaining.count())));
        QVERIFY(remaining <= 4000ms);
    }

    void snackBarLeavesAfterItsDuration()
    {
        SnackBarController *bars = m_stack->snackBars();
        QSignalSpy changed(bars, &SnackBarController::changed);
        QElapsedTimer shown;
        shown.start();
        QVERIFY(showSnackBar(m_page, snack(QStringLiteral("Loading, please wait..."), 400ms)));
        auto *view = m_stack->findChild<SnackBarView *>();
        QVERIFY(view->isVisible());
        QVERIFY(bars->isShowing());
        // It leaves once its duration has passed, not before (a coarse timer may fire 5% early).
        QTRY_VERIFY_WITH_TIMEOUT(!bars->isShowing(), 10000);
        // 380 ms is 95 % of the 400 ms duration.
        QVERIFY2(shown.elapsed() >= 380, qPrintable(QString::number(shown.elapsed())));
        // One change for showing the bar and one for taking it down.
        QCOMPARE(changed.size(), 2);
        // It fades out, then the view goes away.
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 10000);
        // Outside any page stack there is nowhere to show one.
        QWidget loose;
        QVERIFY(!showSnackBar(&loose, snack(QStringLiteral("lost"))));
    }

    void newSnackBarReplacesTheShownOne()
    {
        SnackBarController *bars = m_stack->snackBars();
        m_stack->showSnackBar(snack(QStringLiteral("first"), 100ms));
        const int first = bars->serial();
        m_stack->showSnackBar(snack(QStringLiteral("second"), 10000ms));
        // Each show raises the serial by one, even when it replaces a bar still on screen.
        QCOMPARE(bars->serial(), first + 1);
        QCOMPARE(bars->current().text, QStringLiteral("second"));
        // The replacement runs on its own duration, not the first one's (a long one, so that
        // a busy machine's stalls cannot use it up).
        QTest::qWait(250);
        // By now the first bar's 100 ms are long over, so a bar still up with more than 8000 ms
        // left must be the second one running on its own clock.
        QVERIFY(bars->isShowing());
        QCOMPARE(bars->current().text, QStringLiteral("second"));
        QVERIFY(bars->remaining() > 8000ms);
    }

    void snackBarIsARoundedFloatingBar()
    {
        SnackBar s = snack(QStringLiteral("Account deleted successfully"));
        s.background = QColor::fromRgba(0xFF10B981);
        s.icon = solidIcon(Qt::white);
        m_stack->showSnackBar(s);
        auto *view = m_stack->findChild<SnackBarView *>();
        // Waits out the fade-in so the grab sees the bar in full colour.
        QTRY_COMPARE(view->opacity(), 1.0);
        const QRect bar = view->barRect();
        // Floating: 15 from the sides, 10 from the bottom.
        QCOMPARE(bar.left(), 15);
        // QRect::right() is left + width − 1, so a 15-pixel margin on an 800-wide stack gives 784;
        // likewise the bottom is 600 − 10 − 1 = 589.
        QCOMPARE(bar.right(), 800 - 15 - 1);
        QCOMPARE(bar.bottom(), 600 - 10 - 1);
        const QImage shot = m_stack->grab().toImage();
        // Three rows down in the middle lies clear of the rounded corners and the edge's
        // anti-aliasing.
        QVERIFY(near(shot.pixelColor(bar.center().x(), bar.top() + 3), s.background));
        // Radius 10: the very corner is not painted with the bar's colour.
        QVERIFY(!near(shot.pixelColor(bar.topLeft()), s.background, 40));
        // Ten pixels in is where a radius-10 corner meets the straight top edge; the second row is
        // accepted too, because anti-aliasing may soften the first.
        QVERIFY(near(shot.pixelColor(bar.left() + 10, bar.top() + 1), s.background, 12) ||
                near(shot.pixelColor(bar.left() + 10, bar.top() + 2), s.background));
        // The leading icon sits inside the start padding.
        QVERIFY(near(shot.pixelColor(bar.left() + SnackBarView::paddingHorizontal + 12, bar.center().y()),
                     Qt::white));
    }

    void snackBarFloatsAboveThePagesBottomBar()
    {
        QWidget *page = colorPage(Qt::white);
        QWidget *bottomBar = colorPage(Qt::gray, page);
        bottomBar->setGeometry(0, 520, 800, 80);
        // With an anchor set, the 10-pixel gap is measured from the anchor's top rather than the
        // stack's bottom: 520 − 10 − 1 = 509.
        setSnackBarAnchor(bottomBar);
        m_stack->push(page, PageTransition::none());
        m_stack->showSnackBar(snack(QStringLiteral("Profile updated")));
        auto *view = m_stack->findChild<SnackBarView *>();
        QCOMPARE(view->barRect().bottom(), 520 - 10 - 1);
    }

    void snackBarOutlivesThePageThatShowedIt()
    {
        QWidget *profile = colorPage(Qt::gray);
        m_stack->push(profile, PageTransition::none());
        m_stack->showSnackBar(snack(QStringLiteral("Profile updated")));
        // The bar is held by the stack's controller, not by the popped page, so it stays up.
        m_stack->pop(true);
        QVERIFY(m_stack->snackBars()->isShowing());
        auto *view = m_stack->findChild<SnackBarView *>();
        QVERIFY(view->isVisible());
    }

    void drawerSlidesInFromTheTrailingEdge()
    {
        int built = 0;
        QPointer<QWidget> panel;
        // The builder runs on each open; the counter and the guarded pointer show when a panel is
        // built and when it is destroyed.
        EndDrawer drawer(m_page, [&] {
            ++built;
            QWidget *p = colorPage(Qt::blue);
            p->setFixedWidth(300);
            panel = p;
            return p;
        });
        QSignalSpy changed(&drawer, &EndDrawer::openChanged);
        drawer.open();
        QVERIFY(drawer.isOpen());
        QCOMPARE(built, 1);
        // The 300-wide panel is pinned to the right edge of the 800×600 page: x = 800 − 300 = 500,
        // full height.
        QCOMPARE(panel->geometry(), QRect(500, 0, 300, 600));
        QCOMPARE(EndDrawer::of(panel), &drawer);
        // The slide ends by itself.
        QTRY_VERIFY(!m_page->findChild<TransitionOverlay *>());
        const QImage shot = m_stack->grab().toImage();
        // The page under the scrim is dimmed (white under black at 54 %); the panel is not.
        QVERIFY(near(shot.pixelColor(100, 300), QColor(117, 117, 117)));
        QVERIFY(near(shot.pixelColor(650, 300), Qt::blue));

        // A click on the panel leaves it open; a click beside it closes it and drops the panel.
        QWidget *layer = panel->parentWidget();
        // The panel's parent layer spans the page, so clicks both on the panel and on the scrim go
        // to it.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(650, 300));
        QVERIFY(drawer.isOpen());
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(100, 300));
        QVERIFY(!drawer.isOpen());
        // The guarded pointer turns null once the closed panel is deleted, which may happen later
        // in the event loop, hence the retry.
        QTRY_VERIFY(panel.isNull());
        // One signal for opening and one for closing; the click on the panel added none.
        QCOMPARE(changed.size(), 2);

        // Each opening builds the panel afresh; Escape closes it.
        drawer.open();
        QCOMPARE(built, 2);
        QTest::keyClick(panel->parentWidget(), Qt::Key_Escape);
        QVERIFY(!drawer.isOpen());
    }

    void tooltipWaitsForItsDelay()
    {
        QWidget *button = colorPage(Qt::gray, m_page);
        button->setGeometry(10, 10, 40, 40);
        button->show();
        Tooltip *tip = Tooltip::install(button, QStringLiteral("Close"), 150ms);
        QCOMPARE(Tooltip::of(button), tip);
        // Local, window and screen positions; the tooltip reacts to this event alone, with no real
        // pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QCoreApplication::sendEvent(button, &enter);
        // Right after the enter, the 150 ms delay is still running.
        QVERIFY(!tip->isShowing());
        QTRY_VERIFY_WITH_TIMEOUT(tip->isShowing(), 10000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Close"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QVERIFY(!tip->isShowing());

        // Leaving before the delay shows nothing.
        QCoreApplication::sendEvent(button, &enter);
        QCoreApplication::sendEvent(button, &leave);
        // 250 ms is well past the 150 ms delay, so a pending show that survived the leave would
        // have fired.
        QTest::qWait(250);
        QVERIFY(!tip->isShowing());
    }

    void tooltipWithoutDelayShowsAtOnce()
    {
        QWidget *button = colorPage(Qt::gray, m_page);
        button->setGeometry(10, 10, 40, 40);
        button->show();
        Tooltip *tip = Tooltip::install(button, QStringLiteral("Start TAMSU Studio"));
        QCOMPARE(tip->delay(), 0ms);
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QCoreApplication::sendEvent(button, &enter);
        // With no delay, the tip shows during sendEvent itself.
        QVERIFY(tip->isShowing());
        QCOMPARE(QToolTip::text(), QStringLiteral("Start TAMSU Studio"));
    }

    void filePickerAnswersInAdvance()
    {
        // Answers queue up in order and each call takes the next one; the empty list is the second
        // answer.
        FilePicker::setNextFiles({QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.pdf")});
        FilePicker::setNextFiles({});
        FilePicker::setNextFiles({QStringLiteral("/tmp/c.jpg"), QStringLiteral("/tmp/d.jpg")});
        QCOMPARE(QCoro::waitFor(FilePicker::openFiles(m_stack, QStringLiteral("Add files"))),
                 QStringList({QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.pdf")}));
        // An empty answer is a cancelled dialog.
        QCOMPARE(QCoro::waitFor(FilePicker::openFiles(m_stack, QStringLiteral("Add files"))), QStringList());
        // openFile takes the first path of its answer, so d.jpg is dropped.
        QCOMPARE(QCoro::waitFor(FilePicker::openFile(m_stack, QStringLiteral("Photo"))),
                 std::optional<QString>(QStringLiteral("/tmp/c.jpg")));
    }

    void filePickerDialogIsAwaitedNotRunModally()
    {
        // With no queued answers, a real QFileDialog is opened.
        FilePicker::clearNextFiles();
        auto files = std::make_shared<std::optional<QStringList>>();
        // The lambda captures nothing and takes its arguments by value, so they live on in the
        // coroutine frame after this statement ends.
        [](QWidget *parent, std::shared_ptr<std::optional<QStringList>> out) -> QCoro::Task<> {
            auto picking = FilePicker::openFiles(parent, QStringLiteral("Add files"));
            *out = co_await picking;
        }(m_stack, files);
        // The call returned while the dialog is open: no nested event loop.
        QVERIFY(!files->has_value());
        QFileDialog *dialog = nullptr;
        // The dialog may appear only once the event loop runs, so the lookup is retried.
        QTRY_VERIFY((dialog = m_stack->findChild<QFileDialog *>()));
        dialog->reject();
        // Rejecting the dialog resumes the coroutine through the event loop, so the result is
        // polled for.
        QTRY_VERIFY(files->has_value());
        QVERIFY(files->value().isEmpty());
    }

private:
    PageStack *m_stack = nullptr;
    QWidget *m_page = nullptr;
};

QTEST_MAIN(TestUiOverlays)
#include "tst_ui_overlays.moc"
