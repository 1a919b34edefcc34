// The studio shell with a real controller and real web views: its layers for each state
// of the controller, the web views kept across rebuilds, the key table through real key
// events, and presses on the main page beside and under the side panel.
#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"
#include "platform/window_control.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/splash/splash_view.h"
#include "studio/web/browser_panel.h"
#include "studio/web/main_webview.h"
#include "support/fake_clock.h"
#include "support/fake_window_control.h"
#include "support/page_server.h"
#include "support/task_capture.h"
#include "ui/page_stack.h"
#include "ui/route.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;

namespace {

// Generous: a busy two-core machine may take long to start the web engine.
constexpr int kTimeout = 60000;
const QString kGeminiPage = QStringLiteral("https://gemini.google.com/app");

// Takes the focus and records the keys whose presses reach it.
class KeyRecorder : public QWidget {
public:
    using QWidget::QWidget;
    QList<int> pressed;
    // Presses of `key` (a key click with modifiers also presses the modifier keys).
    int presses(int key) const { return int(pressed.count(key)); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        pressed.append(event->key());
        event->accept();
    }
};

QStringList keys(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names) {
        list.append(QString::fromLatin1(name));
    }
    return list;
}

} // namespace

class TestStudioShell : public QObject {
    Q_OBJECT
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    static void initMain() { deferWebGraphics(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.setPage(QStringLiteral("/panel"), QByteArrayLiteral("<html><body>panel</body></html>"));
        m_server.configureWebEngine({});
        QVERIFY(m_data.isValid());
        qputenv("TAMSU_DATA_DIR", m_data.path().toUtf8());
        WebProfile::setStoragePath(m_data.filePath(QStringLiteral("WebEngine")));
        WindowControl::setInstance(&m_fullScreen);

        // The studio page stays "about:blank", so only the test moves the splash.
        m_controller = std::make_unique<StudioController>(QStringLiteral("about:blank"), nullptr, m_clock);
        m_window.resize(1200, 900);
        m_stack = new PageStack(&m_window);
        m_stack->setGeometry(m_window.rect());
        m_page = new QWidget;
        // The widget with the keyboard focus lies under the shell, out of the mouse's way.
        m_recorder = new KeyRecorder(m_page);
        m_recorder->setFocusPolicy(Qt::StrongFocus);
        m_shell = new StudioShell(*m_controller, m_page);
        m_stack->push(m_page);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        m_shell->setGeometry(m_page->rect());
    }

    void cleanupTestCase()
    {
        delete m_shell;
        QVERIFY(!m_controller->popupHandler()); // the shell let go of the controller
        m_controller->dispose();
        WindowControl::setInstance(nullptr);
    }

    // Runs first: the layers from the start of the studio to every state it can be in.
    void layersFollowTheControllerState()
    {
        QCOMPARE(m_shell->layerKeys(), keys({"splash"}));
        QVERIFY(m_controller->popupHandler());

        m_controller->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->ready(), kTimeout);
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks", "splash"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->mainCurrentUrl(), std::optional<QString>(u"about:blank"_qs),
                                  kTimeout);
        QCOMPARE(m_shell->layer(QStringLiteral("main"))->geometry(), m_shell->rect());

        m_controller->hideSplash();
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks"}));

        // The wait layer, and the splash over it.
        m_controller->setPreparingSendToPhone(true);
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks", "collecting"}));
        QCOMPARE(m_shell->layer(QStringLiteral("collecting"))->cursor().shape(), Qt::WaitCursor);
        m_controller->showSplash();
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks", "collecting", "splash"}));
        m_controller->hideSplash();
        m_controller->setPreparingSendToPhone(false);
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks"}));

        // The panel, placed right of the sidebar strip; closed, it stays but is hidden.
        QVERIFY(m_controller->openPanel(m_server.httpUrl(QStringLiteral("/panel")).toString()));
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks", "panel"}));
        QWidget *panel = m_shell->layer(QStringLiteral("panel"));
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->geometry(), QRect(256, 0, m_shell->width() - 256, m_shell->height()));
        m_controller->hidePanel();
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks", "panel"}));
        QVERIFY(!panel->isVisible());

        // The pill, once the main page is the Gemini page and the splash is hidden.
        m_controller->onMainHistory(kGeminiPage);
        QVERIFY(m_controller->mainOnGemini());
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks", "panel", "send"}));
        QCOMPARE(m_shell->layer(QStringLiteral("send"))->geometry(),
                 QRect(16, m_shell->height() - 112, 172, 42));
        m_controller->showSplash();
        QCOMPARE(m_shell->layerKeys(), keys({"main", "sinks", "panel", "splash"}));
        m_controller->hideSplash();
    }

    void pillNeedsTheHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("splash");
        QTest::addColumn<bool>("shown");
        QTest::newRow("612 high") << 612 << false << false;
        QTest::newRow("613 high") << 613 << false << true;
        QTest::newRow("613 high behind the splash") << 613 << true << false;
        QTest::newRow("900 high behind the splash") << 900 << true << false;
    }

    void pillNeedsTheHeight()
    {
        QFETCH(int, height);
        QFETCH(bool, splash);
        QFETCH(bool, shown);
        m_controller->onMainHistory(kGeminiPage);
        if (splash) {
            m_controller->showSplash();
        } else {
            m_controller->hideSplash();
        }
        // The mouse rests at the top left corner: the pill appears in its place, not under it.
        QTest::mouseMove(m_window.windowHandle(), m_shell->mapTo(&m_window, QPoint(8, 8)));
        m_shell->resize(m_shell->width(), height);
        QWidget *pill = m_shell->layer(QStringLiteral("send"));
        QCOMPARE(pill != nullptr, shown);
        if (shown) {
            QCOMPARE(pill->geometry().top(), height - 112);
            QCoreApplication::processEvents();
            QVERIFY(
                !pill->findChild<QWidget *>(QStringLiteral("SidebarButton"))->property("hovered").toBool());
        }
        m_shell->setGeometry(m_page->rect());
        m_controller->hideSplash();
    }

    void webViewsSurviveRebuilds()
    {
        auto *main = qobject_cast<MainWebView *>(m_shell->layer(QStringLiteral("main")));
        auto *panel = qobject_cast<BrowserPanel *>(m_shell->layer(QStringLiteral("panel")));
        QVERIFY(main && panel);
        const QPointer<QWidget> mainView(main->webView());
        const QPointer<QWidget> panelView(panel->webView());

        m_controller->openPanel(m_server.httpUrl(QStringLiteral("/panel")).toString());
        m_controller->setPreparingSendToPhone(true);
        m_controller->showSplash();
        m_controller->setPreparingSendToPhone(false);
        m_controller->hidePanel();
        m_controller->hideSplash();
        m_controller->openPanel(m_server.httpUrl(QStringLiteral("/panel")).toString());
        m_controller->hidePanel();
        QCoreApplication::processEvents();

        QCOMPARE(m_shell->layer(QStringLiteral("main")), main);
        QCOMPARE(m_shell->layer(QStringLiteral("panel")), panel);
        QVERIFY(mainView && panelView);
        QCOMPARE(main->webView(), mainView.data());
        QCOMPARE(panel->webView(), panelView.data());
    }

    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("shortcut"); // empty: not handled
        const Qt::KeyboardModifiers none;
        const auto command = Qt::ControlModifier;
        const auto control = Qt::MetaModifier;
        const auto shift = Qt::ShiftModifier;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "esc";
        QTest::newRow("F5") << int(Qt::Key_F5) << none << "f5";
        QTest::newRow("F5 with every modifier")
            << int(Qt::Key_F5) << (command | control | shift | Qt::AltModifier) << "f5";
        QTest::newRow("F11") << int(Qt::Key_F11) << none << "f11";
        QTest::newRow("F11 with Shift") << int(Qt::Key_F11) << Qt::KeyboardModifiers(shift) << "f11";
        QTest::newRow("Command-R") << int(Qt::Key_R) << Qt::KeyboardModifiers(command) << "f5";
        QTest::newRow("Command-Shift-R") << int(Qt::Key_R) << (command | shift) << "";
        QTest::newRow("Command-Control-R") << int(Qt::Key_R) << (command | control) << "";
        QTest::newRow("R") << int(Qt::Key_R) << none << "";
        QTest::newRow("Command-Shift-H") << int(Qt::Key_H) << (command | shift) << "home";
        QTest::newRow("Command-Control-Shift-H") << int(Qt::Key_H) << (command | control | shift) << "home";
        QTest::newRow("Command-H") << int(Qt::Key_H) << Qt::KeyboardModifiers(command) << "";
        QTest::newRow("Command-Control-F") << int(Qt::Key_F) << (command | control) << "f11";
        QTest::newRow("Command-Control-Shift-F") << int(Qt::Key_F) << (command | control | shift) << "f11";
        QTest::newRow("Command-F") << int(Qt::Key_F) << Qt::KeyboardModifiers(command) << "";
        QTest::newRow("Control-F") << int(Qt::Key_F) << Qt::KeyboardModifiers(control) << "";
    }

    // Each name shows by what it does: "esc" closes the open panel, "f5" reloads behind a
    // new splash and leaves the panel open, "home" does both, "f11" toggles full screen.
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, shortcut);
        prepareForKeys();
        const int generation = m_controller->splashGeneration();
        const int toggles = m_fullScreen.toggles;

        QTest::keyClick(m_recorder, Qt::Key(key), modifiers);

        const bool handled = !shortcut.isEmpty();
        QCOMPARE(m_recorder->presses(key), handled ? 0 : 1);
        const bool reloads = shortcut == u"f5" || shortcut == u"home";
        const bool closesPanel = shortcut == u"esc" || shortcut == u"home";
        QTRY_COMPARE(m_controller->splashGeneration(), generation + (reloads ? 1 : 0));
        QTRY_COMPARE(m_controller->panelOpen(), !closesPanel);
        QTRY_COMPARE(m_fullScreen.toggles, toggles + (shortcut == u"f11" ? 1 : 0));
        settle();
        QCOMPARE(m_controller->splashGeneration(), generation + (reloads ? 1 : 0));
        QCOMPARE(m_controller->panelOpen(), !closesPanel);
    }

    void escapeNeedsTheOpenPanelAndTheCurrentRoute()
    {
        prepareForKeys();
        m_controller->hidePanel();
        QTest::keyClick(m_recorder, Qt::Key_Escape);
        QCOMPARE(m_recorder->presses(Qt::Key_Escape), 1); // not handled: it reaches the focused widget

        // A dialog over the shell keeps Escape, whatever the panel does.
        prepareForKeys();
        DialogOptions options;
        options.barrierDismissible = false;
        auto *dialogContent = new KeyRecorder;
        dialogContent->setFocusPolicy(Qt::StrongFocus);
        Route *dialog = m_stack->showDialog(dialogContent, options);
        m_stack->finishTransition();
        QTest::keyClick(dialogContent, Qt::Key_Escape);
        QCOMPARE(dialogContent->presses(Qt::Key_Escape), 1);
        settle();
        QVERIFY(m_controller->panelOpen());

        dialog->close();
        m_stack->finishTransition();
        QTRY_VERIFY(m_stack->currentRoute() == Route::of(m_shell));
        QTest::keyClick(m_recorder, Qt::Key_Escape);
        QCOMPARE(m_recorder->presses(Qt::Key_Escape), 0);
        QTRY_VERIFY(!m_controller->panelOpen());
    }

    void onlyFirstKeyDownsCount()
    {
        prepareForKeys();
        const int generation = m_controller->splashGeneration();
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(m_recorder, &repeat);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(m_recorder, &release);
        QCOMPARE(m_recorder->presses(Qt::Key_F5), 1); // the repeat reached the widget
        settle();
        QCOMPARE(m_controller->splashGeneration(), generation);
    }

    void inactiveStudioTakesNoKey()
    {
        prepareForKeys();
        m_controller->setActive(false);
        const int toggles = m_fullScreen.toggles;
        for (Qt::Key key : {Qt::Key_F11, Qt::Key_F5, Qt::Key_Escape}) {
            QTest::keyClick(m_recorder, key);
        }
        settle();
        m_controller->setActive(true);
        QCOMPARE(m_recorder->pressed, (QList<int>{Qt::Key_F11, Qt::Key_F5, Qt::Key_Escape}));
        QCOMPARE(m_fullScreen.toggles, toggles);
        QVERIFY(m_controller->panelOpen());
    }

    void pressesOnTheMainPage_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("panelOpen");
        QTest::addColumn<bool>("panelOpenAfter");
        QTest::newRow("beside the open panel") << 255 << true << false;
        QTest::newRow("same place, panel closed") << 255 << false << false;
        QTest::newRow("on the open panel") << 256 << true << true;
        QTest::newRow("far right, panel closed") << 900 << false << false;
    }

    void pressesOnTheMainPage()
    {
        QFETCH(int, x);
        QFETCH(bool, panelOpen);
        QFETCH(bool, panelOpenAfter);
        m_controller->hideSplash();
        m_controller->openPanel(m_server.httpUrl(QStringLiteral("/panel")).toString());
        m_controller->setPanelFocused(true);
        if (!panelOpen) {
            m_controller->hidePanel();
        }
        const QPoint at = m_shell->mapTo(&m_window, QPoint(x, 400));
        QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(m_controller->panelOpen(), panelOpenAfter);
        // A press on the main page takes the keyboard focus from the panel; one on the
        // panel leaves it there.
        QCOMPARE(m_controller->panelFocused(), panelOpenAfter);
        m_controller->hidePanel();
    }

    // The wait layer stands while the page's images are gathered or the send-to-phone
    // dialog is prepared, and takes every press over the studio: one on the strip beside
    // the open panel reaches neither the main page nor the panel.
    void waitLayerTakesEveryPress_data()
    {
        QTest::addColumn<bool>("collecting");
        QTest::newRow("collecting the page's images") << true;
        QTest::newRow("preparing send to phone") << false;
    }

    void waitLayerTakesEveryPress()
    {
        QFETCH(bool, collecting);
        m_controller->hideSplash();
        m_controller->openPanel(m_server.httpUrl(QStringLiteral("/panel")).toString());
        m_controller->setPanelFocused(true);
        std::shared_ptr<std::optional<std::vector<nlohmann::json>>> images;
        if (collecting) {
            images = test::captureResult(m_controller->collectPageImages());
            QVERIFY(m_controller->collectingImages());
        } else {
            m_controller->setPreparingSendToPhone(true);
        }
        QCOMPARE(m_shell->layerKeys().last(), QStringLiteral("collecting"));
        QCOMPARE(m_shell->layer(QStringLiteral("collecting"))->geometry(), m_shell->rect());

        QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {},
                          m_shell->mapTo(&m_window, QPoint(100, 400)));
        QVERIFY(m_controller->panelOpen());
        QVERIFY(m_controller->panelFocused());

        if (collecting) {
            // The gathering ends after its window of time on the studio's clock.
            QTRY_VERIFY_WITH_TIMEOUT(
                [this] {
                    m_clock.advance(200ms);
                    return !m_controller->collectingImages();
                }(),
                kTimeout);
            QTRY_VERIFY(images->has_value());
        } else {
            m_controller->setPreparingSendToPhone(false);
        }
        QVERIFY(!m_shell->layerKeys().contains(QStringLiteral("collecting")));
        m_controller->hidePanel();
    }

    void popupHandlerShowsTheSignInPopup()
    {
        const int depth = m_stack->depth();
        QVERIFY(m_controller->popupHandler());
        CreateWindowRequest action;
        action.windowId = 4242;
        m_controller->popupHandler()(PopupRequest{action});
        QCOMPARE(m_stack->depth(), depth + 1);
        QPointer<Route> popup = m_stack->currentRoute();
        QCOMPARE(popup->kind(), Route::Kind::dialog);
        m_stack->finishTransition();
        popup->close();
        m_stack->finishTransition();
        QTRY_COMPARE(m_stack->depth(), depth);
        // The route goes once the code that showed the popup has had its result.
        QTRY_VERIFY(!popup);
    }

private:
    // The panel open but without the focus, the splash hidden, and the debounce of every
    // shortcut name over.
    void prepareForKeys()
    {
        m_controller->setActive(true);
        m_controller->hideSplash();
        m_controller->openPanel(m_server.httpUrl(QStringLiteral("/panel")).toString());
        m_controller->setPanelFocused(false);
        m_clock.advance(1s);
        m_recorder->pressed.clear();
        m_recorder->setFocus();
        settle();
    }

    // Lets shortcuts already accepted run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    PageServer m_server;
    QTemporaryDir m_data;
    FakeClock m_clock;
    FakeWindowControl m_fullScreen;
    std::unique_ptr<StudioController> m_controller;
    QWidget m_window;
    PageStack *m_stack = nullptr;
    QWidget *m_page = nullptr;
    StudioShell *m_shell = nullptr;
    KeyRecorder *m_recorder = nullptr;
};

QTEST_MAIN(TestStudioShell)
#include "tst_studio_shell.moc"
