/*
 * Tests how the studio window is prepared and shown, and how the studio's root element behaves. A
 * recording window control is installed through WindowControl::setInstance. It logs each call in
 * order and holds show() open until release() is called, so a test can check what has already
 * finished while showing is still pending. DesktopWindowControl is checked against a real QWidget,
 * and TamsuStudioApp is built on its own. The tests read `*captureDone(task)` as whether a task
 * has completed. Tests that change the application font or palette restore them through a scope
 * guard.
 */
#include "engine/engine.h"
#include "main.h"
#include "platform/desktop_window_control.h"
#include "root/studio_app.h"
#include "screens/sign_in/splash_screen.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

#include "support/task_capture.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace tamsu;
using tamsu::test::captureDone;

namespace {

// Records the calls it gets; `show` waits until the test releases it, so the test can see
// what has completed while the window is still being shown.
class RecordingWindowControl : public QObject, public WindowControl {
    Q_OBJECT
public:
    // Call names in arrival order; show adds a second entry, "shown", only after it has been
    // released.
    QStringList calls;
    WindowOptions options;
    // Set by release(), so a show() that starts after the release records "shown" at once instead
    // of waiting for the signal.
    bool showReleased = false;
    bool rootAtOptions = false; // whether the root element ran before the options were applied

    QCoro::Task<void> ensureInitialized() override
    {
        calls << QStringLiteral("ensureInitialized");
        co_return;
    }
    // Records whether the current engine's view already had a root element, keeps the options,
    // then calls whenReady and drops the task it returns without awaiting it.
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions given,
                                           std::function<QCoro::Task<void>()> whenReady) override
    {
        calls << QStringLiteral("waitUntilReadyToShow");
        if (engine::Engine::current())
            rootAtOptions = engine::Engine::current()->view()->rootElement() != nullptr;
        options = given;
        whenReady();
        co_return;
    }
    // Waits for the released signal only when release() has not been called yet.
    QCoro::Task<void> show() override
    {
        calls << QStringLiteral("show");
        auto released = qCoro(this, &RecordingWindowControl::released);
        if (!showReleased)
            co_await released;
        calls << QStringLiteral("shown");
    }
    QCoro::Task<void> maximize() override
    {
        calls << QStringLiteral("maximize");
        co_return;
    }
    QCoro::Task<void> focus() override
    {
        calls << QStringLiteral("focus");
        co_return;
    }
    QCoro::Task<bool> isFullScreen() override { co_return false; }
    QCoro::Task<void> setFullScreen(bool) override { co_return; }

    // Lets a waiting show() finish and lets any later show() pass straight through.
    void release()
    {
        showReleased = true;
        Q_EMIT released();
    }

Q_SIGNALS:
    void released();
};

// Counts the font and palette changes that reach a widget: each one restyles it.
class StyleChangeCounter : public QObject {
public:
    int count = 0;

protected:
    // Only counts; returning false lets every event reach the widget unchanged.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::ApplicationFontChange ||
            event->type() == QEvent::ApplicationPaletteChange)
            ++count;
        return false;
    }
};

} // namespace

class TestStudioWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // prepareStudioWindow must finish after ensureInitialized, waitUntilReadyToShow and the start
    // of show, without waiting for show to end; maximize and focus come only after show completes.
    void prepareAppliesOptionsThenShowsBesideTheCaller()
    {
        RecordingWindowControl control;
        WindowControl::setInstance(&control);
        auto prepared = captureDone(prepareStudioWindow());
        // The instance is cleared straight after the call, yet maximize and focus are still
        // recorded on this control later, so the running task keeps the control it found at the
        // start.
        WindowControl::setInstance(nullptr);

        // Completed while the window is still being shown.
        QTRY_VERIFY(*prepared);
        QCOMPARE(control.calls,
                 (QStringList{QStringLiteral("ensureInitialized"), QStringLiteral("waitUntilReadyToShow"),
                              QStringLiteral("show")}));
        // Expected options: 1440 x 900, centred, never smaller than 900 x 600, on an opaque black
        // background.
        QCOMPARE(control.options.size, QSize(1440, 900));
        QVERIFY(control.options.center);
        QCOMPARE(control.options.minimumSize, QSize(900, 600));
        QCOMPARE(control.options.backgroundColor, QColor(0, 0, 0, 255));
        QCOMPARE(control.options.title, QStringLiteral("TAMSU Studio"));

        control.release();
        // mid(3) skips the three calls already checked, leaving only what follows the release.
        QTRY_COMPARE(control.calls.mid(3), (QStringList{QStringLiteral("shown"), QStringLiteral("maximize"),
                                                        QStringLiteral("focus")}));
    }

    // Runs the whole entry point through the engine; the root element must appear while show() is
    // still being held.
    void entryRunsTheRootWhileTheWindowIsStillBeingShown()
    {
        engine::Engine engine;
        RecordingWindowControl control;
        WindowControl::setInstance(&control);
        // Clears the installed control on every exit, including the early return of a failing
        // QVERIFY.
        const auto restore = qScopeGuard([] { WindowControl::setInstance(nullptr); });
        engine.run(&tamsu_app_main);

        // The options come first, then the root element, which does not wait for the window
        // to be shown.
        QTRY_VERIFY(engine.view()->rootElement());
        QVERIFY(qobject_cast<TamsuStudioApp *>(engine.view()->rootElement()));
        // False means the options were applied before the root element existed.
        QVERIFY(!control.rootAtOptions);
        QCOMPARE(control.calls,
                 (QStringList{QStringLiteral("ensureInitialized"), QStringLiteral("waitUntilReadyToShow"),
                              QStringLiteral("show")}));
        QCOMPARE(control.options.title, QStringLiteral("TAMSU Studio"));

        control.release();
        QTRY_COMPARE(control.calls.mid(3), (QStringList{QStringLiteral("shown"), QStringLiteral("maximize"),
                                                        QStringLiteral("focus")}));
    }

    void desktopControlAppliesOptions()
    {
        QWidget window;
        DesktopWindowControl control(&window);
        int readyCalls = 0;
        bool visibleWhenReady = true;
        // show() is never called here, so the window must still be hidden when the callback runs
        // and afterwards.
        auto done = captureDone(control.waitUntilReadyToShow(studioWindowOptions(), [&] {
            ++readyCalls;
            // Still hidden: showing is the callback's own job.
            visibleWhenReady = window.isVisible();
            // The callback must return a task; one that finishes at once is enough.
            return []() -> QCoro::Task<void> { co_return; }();
        }));
        QVERIFY(*done);
        QCOMPARE(readyCalls, 1);
        QVERIFY(!visibleWhenReady);
        QCOMPARE(window.size(), QSize(1440, 900));
        QCOMPARE(window.minimumSize(), QSize(900, 600));
        QCOMPARE(window.windowTitle(), QStringLiteral("TAMSU Studio"));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(window.autoFillBackground());
        // The centre is taken from pos() and size() and must match the centre of the primary
        // screen's available area.
        const QRect frame(window.pos(), window.size());
        QCOMPARE(frame.center(), QGuiApplication::primaryScreen()->availableGeometry().center());
        QVERIFY(!window.isVisible());

        // The minimum size holds for every later resize.
        window.resize(500, 400);
        QCOMPARE(window.size(), QSize(900, 600));
        // Each dimension is clamped on its own: a width of 899 rises to 900, while the height of
        // 2000 is kept.
        window.resize(899, 2000);
        QCOMPARE(window.size(), QSize(900, 2000));
    }

    void desktopControlShowsMaximisesAndTogglesFullScreen()
    {
        QWidget window;
        DesktopWindowControl control(&window);
        QVERIFY(*captureDone(control.show()));
        QVERIFY(window.isVisible());
        QVERIFY(*captureDone(control.maximize()));
        QTRY_VERIFY(window.isMaximized());
        QVERIFY(*captureDone(control.focus()));
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QVERIFY(*captureDone(control.setFullScreen(true)));
        QTRY_VERIFY(window.isFullScreen());
        QVERIFY(**test::captureResult(control.isFullScreen()));
        QVERIFY(*captureDone(control.setFullScreen(false)));
        QTRY_VERIFY(!window.isFullScreen());
        // Leaving full screen must return the window to its maximised state, not to its normal
        // size.
        QVERIFY(window.isMaximized());
    }

    // The window is deleted before the control is used; every call must still complete, and
    // isFullScreen must report false. waitUntilReadyToShow gets an empty callback.
    void desktopControlOutlivesItsWindow()
    {
        auto *window = new QWidget;
        DesktopWindowControl control(window);
        delete window;
        QVERIFY(*captureDone(control.waitUntilReadyToShow(studioWindowOptions(), {})));
        QVERIFY(*captureDone(control.show()));
        QVERIFY(!**test::captureResult(control.isFullScreen()));
    }

    void rootElementSettings()
    {
        TamsuStudioApp app;
        QCOMPARE(TamsuStudioApp::title(), QStringLiteral("Tamsu Studio"));
        QCOMPARE(app.windowTitle(), QStringLiteral("Tamsu Studio"));
        // The seed colour must carry full alpha.
        QCOMPARE(TamsuStudioApp::seedColor().rgba(), 0xFF4A6CF7u);
        QCOMPARE(app.locale().name(), QStringLiteral("en_US"));
        // The page stack starts with a single route, whose widget is the splash screen returned by
        // home().
        QCOMPARE(app.pages()->depth(), 1);
        QCOMPARE(app.pages()->currentRoute()->widget(), app.home());
        QVERIFY(qobject_cast<SplashScreen *>(app.home()));
        QCOMPARE(app.palette().color(QPalette::Highlight), TamsuStudioApp::seedColor());
    }

    void rootElementRestylesNothingWhenTheThemeCameFirst_data()
    {
        QTest::addColumn<bool>("themeFirst");
        QTest::newRow("theme applied before the window") << true;
        QTest::newRow("no theme yet") << false;
    }

    // The host applies the theme before it builds its window; the root element, built
    // after the window is shown, must then not restyle the window again.
    void rootElementRestylesNothingWhenTheThemeCameFirst()
    {
        QFETCH(bool, themeFirst);
        const QFont fontBefore = QApplication::font();
        const QPalette paletteBefore = QApplication::palette();
        // Theme::apply and setPalette change application-wide state, so both are saved first and
        // put back on every exit.
        const auto restore = qScopeGuard([&] {
            QApplication::setFont(fontBefore);
            QApplication::setPalette(paletteBefore);
        });
        if (themeFirst)
            Theme::apply(*qApp);
        else
            QApplication::setPalette(QPalette(Qt::gray));

        QWidget window;
        StyleChangeCounter counter;
        window.installEventFilter(&counter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counting starts only after the window is exposed, so changes caused by showing it are
        // left out.
        counter.count = 0;
        TamsuStudioApp root;
        // Lets any posted change events arrive before the count is read.
        QCoreApplication::processEvents();
        // A restyle is expected exactly when the theme was not applied beforehand; either way, the
        // application highlight ends up as the seed colour.
        QCOMPARE(counter.count > 0, !themeFirst);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), TamsuStudioApp::seedColor());
    }

    void rootElementShowsTheThemeInsideTheBlackWindow()
    {
        QWidget window;
        window.setPalette(QPalette(Qt::black));
        // Owned by window and deleted with it; its own window colour must stay white despite the
        // parent's black palette.
        auto *app = new TamsuStudioApp(&window);
        QCOMPARE(app->palette().color(QPalette::Window), QColor(Qt::white));
    }
};

QTEST_MAIN(TestStudioWindow)
#include "tst_studio_window.moc"
