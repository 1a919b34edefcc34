/*
 * Tests the splash widget through its elapsed clock, whose ElapsedNotifier emits changed once per
 * frame, and through its accessible name, message, tick interval and frame surface. Ticks run only
 * while the splash is shown. Once the top-level window becomes an OpenGL surface, frames move to a
 * raster child window placed over the splash. A dialog or snack bar above the splash hides that
 * surface and switches to the slower covered interval. The splash also swallows every mouse and
 * context-menu event, so no widget beneath it or parent above it receives one.
 */
#include "studio/splash/splash_view.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/snack_bar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

using namespace tamsu;

namespace {

// Counts the mouse and menu events that reach it.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    // Number of listed input events that reached this widget itself.
    int events = 0;

protected:
    // Accepting and returning true stops each listed event here. A Recorder parent therefore never
    // receives one that a Recorder child took, and any other event falls back to QWidget.
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
        case QEvent::Wheel:
            ++events;
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

class TestSplashView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framesAdvanceTheClockWithoutRebuilding()
    {
        SplashView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Each emission is one frame; the spy counts them from here on.
        QSignalSpy ticks(&view.elapsed(), &ElapsedNotifier::changed);
        const auto before = view.elapsed().value();
        // QTRY polls with its default timeout until three frames have passed, rather than sleeping
        // a fixed time.
        QTRY_VERIFY(ticks.count() >= 3);
        QVERIFY(view.elapsed().value() > before);
    }

    // Once the window composes with textures (it holds a web view), the frames go to a child
    // window of the splash's own over its place, so that they do not recompose the program's
    // window; while a dialog or a snack bar is above the splash they are drawn in the window,
    // below it, less often.
    void framesDrawOnASurfaceOfTheirOwnUnlessCovered()
    {
        PageStack stack;
        auto *splash = new SplashView;
        stack.push(splash);
        stack.resize(400, 300);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QSignalSpy ticks(&splash->elapsed(), &ElapsedNotifier::changed);
        QTRY_VERIFY(ticks.count() >= 2);
        // While the window is a plain raster window, frames are drawn in the widget and no child
        // surface exists.
        QCOMPARE(splash->surface(), nullptr);

        // What a web view's texture does to its window.
        stack.windowHandle()->setSurfaceType(QSurface::OpenGLSurface);
        // Polled, because the surface appears only after the surface type change is noticed.
        QTRY_VERIFY(splash->surface() && splash->surface()->isVisible());
        QWindow *surface = splash->surface();
        QCOMPARE(surface->parent(), stack.windowHandle());
        QCOMPARE(surface->surfaceType(), QSurface::RasterSurface);
        // The surface covers exactly the splash's rectangle in the stack's coordinates, which are
        // also the window's.
        QCOMPARE(surface->geometry(), QRect(splash->mapTo(&stack, QPoint()), splash->size()));
        stack.resize(420, 320);
        // After the stack is resized, the surface follows the splash's new place and size.
        QTRY_COMPARE(surface->geometry(), QRect(splash->mapTo(&stack, QPoint()), splash->size()));
        // Without this flag, clicks over the splash would land on the surface window instead of
        // the widgets.
        QVERIFY(surface->flags().testFlag(Qt::WindowTransparentForInput));
        QCOMPARE(splash->tickInterval(), SplashView::frameInterval);

        Route *dialog = stack.showDialog(new QLabel(QStringLiteral("Above the splash")));
        // Checked at once, not polled: showing the dialog hides the surface in the same call.
        QVERIFY(!surface->isVisible());
        ticks.clear();
        QTRY_VERIFY(ticks.count() >= 2);
        QVERIFY(!surface->isVisible());
        // Ticks keep coming while covered, only at the covered interval.
        QCOMPARE(splash->tickInterval(), SplashView::coveredFrameInterval);
        dialog->close();
        // Closing the dialog shows the surface again later, so this is polled, and the normal
        // interval comes back.
        QTRY_VERIFY(surface->isVisible());
        QCOMPARE(splash->tickInterval(), SplashView::frameInterval);

        SnackBar saved;
        saved.text = QStringLiteral("Saved");
        stack.showSnackBar(saved);
        // A snack bar covers the splash like a dialog, but both hiding and showing happen
        // synchronously.
        QVERIFY(!surface->isVisible());
        stack.snackBars()->hide();
        QVERIFY(surface->isVisible());

        splash->hide();
        QVERIFY(!surface->isVisible());
    }

    // No frame is drawn while the splash is not shown: none before it shows, none once hidden.
    void framesStopWhileNotShown()
    {
        SplashView view;
        view.resize(400, 300);
        QSignalSpy ticks(&view.elapsed(), &ElapsedNotifier::changed);
        // Waits three frameInterval counts as milliseconds, long enough for an unstarted timer to
        // have fired if it were running.
        QTest::qWait(3 * int(SplashView::frameInterval.count()));
        QVERIFY(!view.ticking());
        QCOMPARE(ticks.count(), 0);

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.ticking());
        QTRY_VERIFY(ticks.count() >= 2);

        view.hide();
        QVERIFY(!view.ticking());
        ticks.clear();
        QTest::qWait(3 * int(SplashView::frameInterval.count()));
        QCOMPARE(ticks.count(), 0);
    }

    void messageKeepsTheAnimationGoing()
    {
        SplashView view;
        view.show();
        // Waits until the clock has moved off zero, so the comparison below starts from a running
        // animation.
        QTRY_VERIFY(view.elapsed().value().count() > 0);
        const auto before = view.elapsed().value();
        view.setMessage(QStringLiteral("TAMSU Studio couldn't start:\nboom"));
        QCOMPARE(view.message(),
                 std::optional<QString>(QStringLiteral("TAMSU Studio couldn't start:\nboom")));
        // Setting a message does not reset the clock: it never goes back below the value read
        // before.
        QVERIFY(view.elapsed().value() >= before);
        QTRY_VERIFY(view.elapsed().value() > before);
    }

    void accessibleLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("label");
        // An absent message and an empty one both give the default loading label; a non-empty
        // message becomes the label itself.
        QTest::newRow("loading") << std::optional<QString>() << QStringLiteral("Loading TAMSU Studio");
        QTest::newRow("empty message")
            << std::optional<QString>(QString()) << QStringLiteral("Loading TAMSU Studio");
        QTest::newRow("message") << std::optional<QString>(QStringLiteral("TAMSU Studio couldn't load."))
                                 << QStringLiteral("TAMSU Studio couldn't load.");
    }

    void accessibleLabel()
    {
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, label);
        // The message given to the constructor and the one given to setMessage must produce the
        // same name.
        QCOMPARE(SplashView(message).accessibleName(), label);
        SplashView view;
        view.setMessage(message);
        QCOMPARE(view.accessibleName(), label);
    }

    void inputReachesNothingBelow()
    {
        Recorder window;
        window.resize(400, 300);
        auto *below = new Recorder(&window);
        below->setGeometry(window.rect());
        // Created after the sibling below and given the same geometry, so the splash is stacked on
        // top of it.
        auto *splash = new SplashView(std::nullopt, &window);
        splash->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow *handle = window.windowHandle();
        const QPoint centre(200, 150);

        QTest::mouseClick(handle, Qt::LeftButton, {}, centre);
        QTest::mouseClick(handle, Qt::RightButton, {}, centre);
        QTest::mouseDClick(handle, Qt::LeftButton, {}, centre);
        QTest::mousePress(handle, Qt::LeftButton, {}, centre);
        // A press, a move of (60, 40) to (260, 190) and a release form a drag across the splash.
        QTest::mouseMove(handle, centre + QPoint(60, 40));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, centre + QPoint(60, 40));
        // Sent straight to the splash. An ignored context menu would travel on to the parent
        // window, where it would be counted.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, centre, splash->mapToGlobal(centre));
        QApplication::sendEvent(splash, &menu);
        // Flushes posted events before the counts are read.
        QCoreApplication::processEvents();

        QCOMPARE(below->events, 0);
        QCOMPARE(window.events, 0);
    }
};

QTEST_MAIN(TestSplashView)
#include "tst_splash_view.moc"
