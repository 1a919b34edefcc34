/*
 * Exercises MainWindow: it checks the menu bar, channel and size a fresh window starts with, then
 * how installStudioMenu rewrites the menus, what menu items and shortcuts send, how other host
 * methods are answered, the order in which services are registered and the binding of
 * WindowControl. menu() and describe() turn menus into comparable string lists. callHost() plays
 * the application's end of the channel and waits for the host's reply. stderrDuring() captures
 * file descriptor 2 around a call. Every slot builds its own MainWindow; the application palette
 * and the WindowControl singleton are the only state shared between slots.
 */
#include "generated_plugin_registrant.h"
#include "main_window.h"
#include "standard_menu.h"

#include "platform/window_control.h"
#include "root/studio_app.h"
#include "support/ink_contrast.h"
#include "support/task_capture.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace tamsu;
using namespace tamsu::engine;
using tamsu::host::MainWindow;
using tamsu::test::captureResult;

namespace {

// The window's channel must carry this name (checked in the first test), because callHost and
// menuItemsSendTheirMethods open a second channel with the same name on the application's
// messenger to reach it.
const QString channelName = QStringLiteral("tamsu/native");

// Finds a top-level menu of the window's bar by title through host::menuTitled; tests use it both
// to check a menu exists and to edit one before installStudioMenu runs.
QMenu *menu(MainWindow &window, const QString &title)
{
    return host::menuTitled(window.menuBar(), title);
}

// Each item as "title|shortcut", separators as "-".
QStringList describe(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions()) {
        // For example, a Quit action with Ctrl+Q becomes "Quit APP_NAME|Ctrl+Q", while an action
        // without a shortcut keeps the trailing bar, as in "About APP_NAME|", so a missing
        // shortcut still shows in comparisons.
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + QLatin1Char('|') + action->shortcut().toString());
    }
    return items;
}

// Calls `method` from the application's side of the running engine and waits for the answer.
MethodResponse callHost(const QString &method)
{
    // This is the opposite end from the window's own channel: it is bound to appMessenger(), so
    // invokeMethod lands in the host's handler.
    MethodChannel app(channelName, appMessenger());
    // captureResult holds an optional that stays empty until the reply arrives; qWaitFor spins the
    // event loop while the lambda polls it.
    auto result = captureResult(app.invokeMethod(method));
    // After 5 s an error tagged "test-timeout" is returned, so a host that never answers fails the
    // caller's kind comparison instead of hanging the run.
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 5000))
        return MethodResponse::error(QStringLiteral("test-timeout"));
    return **result;
}

// What the process writes to its stderr while `run` runs.
QByteArray stderrDuring(const std::function<void()> &run)
{
    QTemporaryFile capture;
    // The marker text is not empty, so a caller expecting no output fails visibly when no capture
    // file can be opened.
    if (!capture.open())
        return QByteArrayLiteral("<no capture file>");
    // Flushing first keeps text that was buffered before `run` out of the capture file.
    std::fflush(stderr);
    // The original descriptor is kept so it can be restored; dup2 then points descriptor 2 at the
    // file, which catches both stdio writes and direct writes to the descriptor.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    run();
    // A second flush pushes whatever `run` buffered into the file before stderr is pointed back.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The redirected writes share the file offset and leave it at the end, so the file is rewound
    // before reading.
    capture.seek(0);
    return capture.readAll();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Before installStudioMenu the first menu still carries the APP_NAME placeholders, and exactly
    // three top-level menus exist.
    void startsWithStandardMenuFrameAndChannel()
    {
        MainWindow window;
        QVERIFY(window.tamsuChannel());
        QCOMPARE(window.tamsuChannel()->name(), channelName);
        QCOMPARE(window.centralWidget(), window.engine()->view());
        QCOMPARE(window.size(), QSize(800, 600));
        QCOMPARE(appMessenger() != nullptr, true);
        const QList<QAction *> top = window.menuBar()->actions();
        QCOMPARE(top.size(), 3);
        QCOMPARE(describe(top.first()->menu()),
                 (QStringList{QStringLiteral("About APP_NAME|"), QStringLiteral("-"),
                              QStringLiteral("Hide APP_NAME|Ctrl+H"), QStringLiteral("-"),
                              QStringLiteral("Quit APP_NAME|Ctrl+Q")}));
        QVERIFY(menu(window, QStringLiteral("View")));
        QVERIFY(menu(window, QStringLiteral("Window")));
    }

    // The call goes over the channel twice to show that installing is repeatable: the second pass
    // adds no duplicate items, and each reply is a success carrying null.
    void installStudioMenuTwiceOverTheChannel()
    {
        MainWindow window;
        for (int i = 0; i < 2; ++i) {
            const MethodResponse response = callHost(QStringLiteral("installStudioMenu"));
            QCOMPARE(response.kind, MethodResponse::Kind::success);
            QVERIFY(response.result.isNull());
        }
        QCOMPARE(describe(window.menuBar()->actions().first()->menu()),
                 (QStringList{QStringLiteral("About TAMSU Studio|"), QStringLiteral("-"),
                              QStringLiteral("Hide TAMSU Studio|Ctrl+H"), QStringLiteral("-"),
                              QStringLiteral("Quit TAMSU Studio|Ctrl+Q")}));
        QCOMPARE(describe(menu(window, QStringLiteral("View"))),
                 (QStringList{QStringLiteral("Reload|Ctrl+R"), QStringLiteral("Home|Ctrl+Shift+H"),
                              QStringLiteral("-"), QStringLiteral("Enter Full Screen|")}));
        QCOMPARE(describe(menu(window, QStringLiteral("Window"))),
                 (QStringList{QStringLiteral("Minimize|Ctrl+M"), QStringLiteral("Close|Ctrl+W"),
                              QStringLiteral("Zoom|")}));
    }

    // A View menu that already holds a Reload item receives neither Reload nor Home; the expected
    // list keeps the user's shortcut-less Reload and Enter Full Screen, while the Window step
    // still adds Close.
    void viewMenuWithItsOwnReloadGetsNeither()
    {
        MainWindow window;
        QMenu *view = menu(window, QStringLiteral("View"));
        view->addAction(QStringLiteral("Reload"));
        window.installStudioMenu();
        QCOMPARE(describe(view),
                 (QStringList{QStringLiteral("Enter Full Screen|"), QStringLiteral("Reload|")}));
        QVERIFY(describe(menu(window, QStringLiteral("Window"))).contains(QStringLiteral("Close|Ctrl+W")));
    }

    // An emptied Window menu ends with only Close, and the missing View menu does not stop the
    // application menu's placeholders from being replaced.
    void missingOrEmptyMenusSkipOnlyTheirStep()
    {
        MainWindow window;
        QMenu *windows = menu(window, QStringLiteral("Window"));
        windows->clear();
        // Without a View menu only the View step is skipped.
        window.menuBar()->removeAction(menu(window, QStringLiteral("View"))->menuAction());
        window.installStudioMenu();
        QCOMPARE(describe(windows), (QStringList{QStringLiteral("Close|Ctrl+W")}));
        QVERIFY(!describe(window.menuBar()->actions().first()->menu())
                     .join(QString())
                     .contains(QStringLiteral("APP_NAME")));

        // A window with no menu widget at all must come through installStudioMenu without one
        // being created.
        MainWindow bare;
        bare.setMenuWidget(nullptr);
        bare.installStudioMenu();
        QCOMPARE(bare.menuWidget(), nullptr);
    }

    void menuItemsSendTheirMethods()
    {
        MainWindow window;
        MethodChannel app(channelName, appMessenger());
        QStringList received;
        // The application end records each method name and answers success, so every triggered
        // item adds exactly one entry.
        app.setMethodCallHandler([&](const MethodCall &call, const MethodChannel::Reply &reply) {
            received << call.method;
            reply(MethodResponse::success());
        });
        window.installStudioMenu();
        QMenu *view = menu(window, QStringLiteral("View"));
        view->actions().at(0)->trigger();
        view->actions().at(1)->trigger();
        // QTRY is needed because the calls reach the application end through the event loop, not
        // synchronously.
        QTRY_COMPARE(received, (QStringList{QStringLiteral("menuReload"), QStringLiteral("menuHome")}));

        // The key equivalents reach the same items.
        window.show();
        window.activateWindow();
        // Shortcuts only fire in an active window, so the test waits for activation before sending
        // keys.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        // Four entries means both shortcuts were delivered; the last two must repeat the menu
        // order.
        QTRY_COMPARE(received.size(), 4);
        QCOMPARE(received.mid(2), (QStringList{QStringLiteral("menuReload"), QStringLiteral("menuHome")}));
    }

    void closeItemClosesTheActiveWindow()
    {
        MainWindow window;
        window.installStudioMenu();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        // Ctrl+W hides the window; the check polls because closing goes through the event loop.
        QTRY_VERIFY(!window.isVisible());
    }

    void otherMethods_data()
    {
        QTest::addColumn<QString>("method");
        // The kind is stored as int so that QFETCH needs no registered enum type.
        QTest::addColumn<int>("kind");
        QTest::newRow("download sound")
            << QStringLiteral("playDownloadSound") << int(MethodResponse::Kind::success);
        QTest::newRow("unknown") << QStringLiteral("openPreferences")
                                 << int(MethodResponse::Kind::notImplemented);
        // menuReload is a name the host sends to the application; when it reaches the host it is
        // treated like any other unknown method.
        QTest::newRow("host-bound name")
            << QStringLiteral("menuReload") << int(MethodResponse::Kind::notImplemented);
    }

    void otherMethods()
    {
        QFETCH(QString, method);
        QFETCH(int, kind);
        MainWindow window;
        const MethodResponse response = callHost(method);
        QCOMPARE(int(response.kind), kind);
        QVERIFY(response.result.isNull());
    }

    void downloadSoundIsSilentWithoutASoundSystem()
    {
        // On a machine without a sound card (as here) nothing plays and nothing is printed;
        // with one, the sound plays. Either way every call is answered with null.
        MainWindow window;
        QList<MethodResponse> responses;
        // Both calls run inside one capture, so output from either would make the comparison fail.
        const QByteArray printed = stderrDuring([&] {
            for (int i = 0; i < 2; ++i)
                responses << callHost(QStringLiteral("playDownloadSound"));
        });
        QCOMPARE(printed, QByteArray());
        QCOMPARE(responses.size(), 2);
        for (const MethodResponse &response : responses) {
            QCOMPARE(response.kind, MethodResponse::Kind::success);
            QVERIFY(response.result.isNull());
        }
    }

    // The studio gives the window a black background and the application its dark ink;
    // the menu titles must still read (4.5 : 1 is the usual limit for text).
    void menuBarReadsOnTheStudioWindow()
    {
        // Theme::apply changes the application-wide palette, so it is saved here and restored
        // after the window's scope to keep later slots unaffected.
        const QPalette before = QApplication::palette();
        {
            MainWindow window;
            window.installStudioMenu();
            Theme::apply(*qApp);
            // The no-op task lets waitUntilReadyToShow apply studioWindowOptions; the black
            // background is only checked once the returned task has finished.
            auto ready = test::captureDone(WindowControl::instance().waitUntilReadyToShow(
                studioWindowOptions(), []() -> QCoro::Task<void> { co_return; }));
            QTRY_VERIFY(*ready);
            QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::black));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The contrast is measured on a grab of the rendered menu bar, so it covers the real
            // theme colours rather than palette values.
            const double contrast = test::inkContrast(window.menuBar()->grab().toImage());
            QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        }
        QApplication::setPalette(before);
    }

    void registersEveryServiceInOrder()
    {
        MainWindow window;
        // The order is part of the contract: 15 keys, from DeviceInfo first to WindowManager last.
        QCOMPARE(window.engine()->registry()->registeredKeys(),
                 (QStringList{QStringLiteral("DeviceInfo"), QStringLiteral("FilePicker"),
                              QStringLiteral("FileSelector"), QStringLiteral("WebView"),
                              QStringLiteral("SecureStorage"), QStringLiteral("PhotoLibrary"),
                              QStringLiteral("CodeScanner"), QStringLiteral("PackageInfo"),
                              QStringLiteral("Folders"), QStringLiteral("ScreenInfo"),
                              QStringLiteral("CrashReporting"), QStringLiteral("ShareSheet"),
                              QStringLiteral("Preferences"), QStringLiteral("UrlOpener"),
                              QStringLiteral("WindowManager")}));
    }

    // WindowControl is a singleton bound to the live MainWindow: setFullScreen sets that window's
    // state, and once the window is destroyed isFullScreen answers false.
    void windowManagementControlsTheHostWindow()
    {
        {
            MainWindow window;
            auto done = test::captureDone(WindowControl::instance().setFullScreen(true));
            QTRY_VERIFY(*done);
            QVERIFY(window.windowState().testFlag(Qt::WindowFullScreen));
            auto fullScreen = captureResult(WindowControl::instance().isFullScreen());
            QTRY_VERIFY(fullScreen->has_value());
            QVERIFY(**fullScreen);
        }
        // With the window gone the control is unbound again.
        auto fullScreen = captureResult(WindowControl::instance().isFullScreen());
        QTRY_VERIFY(fullScreen->has_value());
        QVERIFY(!**fullScreen);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
