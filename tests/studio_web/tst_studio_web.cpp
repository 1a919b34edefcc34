// The studio end to end with the real web engine: the studio page is served over HTTPS on
// 127.0.0.1 under the Gemini host, with the page scripts injected for real.
#include "studio/app/studio_shell.h"
#include "studio_web_fixture.h"
#include "support/scheme_catcher.h"
#include "support/web_event_recorder.h"
#include "ui/route.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>

using namespace tamsu;
using namespace tamsu::test;

class TestStudioWeb : public QObject, public StudioWebFixture {
    Q_OBJECT
private:
    // The page of the key-table rows.
    std::unique_ptr<QWidget> m_keyView;
    WebViewController *m_keyPage = nullptr;
    QStringList m_keyMessages;

    // A shown web view with the given scripts; the text that each "tamsu" call passes first
    // lands in `messages`, and `controller` is set once the view has made it.
    static std::unique_ptr<QWidget> messageView(UserScripts userScripts, QStringList &messages,
                                                WebViewController *&controller, WebViewSettings settings = {})
    {
        WebViewOptions options;
        options.userScripts = std::move(userScripts);
        options.settings = settings;
        WebViewCallbacks callbacks;
        callbacks.onCreated = [&messages, &controller](WebViewController *created) {
            controller = created;
            created->addJavaScriptHandler(
                QStringLiteral("tamsu"), [&messages](const nlohmann::json &arguments) {
                    if (arguments.is_array() && !arguments.empty() && arguments[0].is_string())
                        messages << QString::fromStdString(arguments[0].get<std::string>());
                    return nlohmann::json();
                });
        };
        std::unique_ptr<QWidget> view(
            webEngineLayer().createWebView(std::move(options), std::move(callbacks), nullptr));
        view->resize(800, 600);
        view->show();
        return view;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(initStudioWeb(), "the page server needs the openssl tool");
        m_server.setPage(
            QStringLiteral("/other"),
            "<html><head><title>Other site</title></head><body><a id=next href='/second'>next</a>"
            "</body></html>");
        m_server.setPage(QStringLiteral("/second"),
                         "<html><head><title>Second</title></head><body>2</body></html>");
        serveFiles();
    }

    void cleanup() { endStudio(); }

    void cleanupTestCase()
    {
        m_keyView.reset();
        releaseStudioWeb();
    }

    void injectedScriptsReportReadyAndTheSplashHides()
    {
        QVERIFY(startStudio());
        QVERIFY(m_controller->mainOnGemini());
        QCOMPARE(m_controller->stuckCount(), 0);
        QVERIFY(!m_controller->watchdogRunning());
    }

    void keysInsideThePageReachTheController()
    {
        QVERIFY(startStudio());
        QWidget *view = m_harness->m_main->webView();
        view->setFocus();
        QTest::keyClick(inputOf(view), Qt::Key_F11);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.toggles, 1, kTimeout);

        // Command-Shift-H (Control on this platform) goes home behind the splash.
        const int generation = m_controller->splashGeneration();
        QTest::keyClick(inputOf(view), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->splashGeneration() > generation, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->splashVisible(), kTimeout);
    }

    void pageMadeDataDownloadLandsInDownloads()
    {
        QVERIFY(startStudio());
        const ScriptResult clicked =
            evaluate(m_controller->mainController(),
                     QStringLiteral("var a = document.createElement('a');"
                                    "a.href = 'data:text/plain;base64,' + btoa('made by the page');"
                                    "a.download = 'note.txt'; a.click(); true"));
        QVERIFY2(clicked.ok, qPrintable(clicked.error));
        const QString path = m_folders.downloadsDir + QStringLiteral("/note.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), kTimeout);
        // The saver reserves the name with an empty file first and writes the bytes on a
        // worker thread after that.
        auto contents = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        };
        QTRY_COMPARE_WITH_TIMEOUT(contents(), QByteArray("made by the page"), kTimeout);
    }

    // Downloads the page makes that are too long for one message (posted to the program's
    // loopback address, or where the page cannot post, sent in slices through the real
    // channel) arrive whole, also when the page changes its address within the document
    // meanwhile (the page stays). Each row's script yields the link's address and download
    // name; the slices are 131,072 characters long, as the page script cuts them.
    void pageMadeLongDownloadsArriveWhole_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contents");
        constexpr int kSize = 1536 * 1024 + 7;
        QByteArray bytes(kSize, Qt::Uninitialized);
        for (int i = 0; i < kSize; ++i)
            bytes[i] = char((i * 131 + (i >> 9)) & 255);
        QTest::newRow("1.5 MB of bytes")
            << QStringLiteral("new Promise(function (resolve) {"
                              "  var n = %1, b = new Uint8Array(n);"
                              "  for (var i = 0; i < n; i++) b[i] = (i * 131 + (i >> 9)) & 255;"
                              "  var r = new FileReader();"
                              "  r.onload = function () { resolve([r.result, 'large.bin']); };"
                              "  r.readAsDataURL(new Blob([b]));"
                              "})")
                   .arg(kSize)
            << QStringLiteral("large.bin") << bytes;
        // The name puts the two halves of one character at the end of the first slice and
        // the start of the second; the saved name keeps its last 120 units.
        QTest::newRow("a character across two slices")
            << QStringLiteral(
                   "Promise.resolve().then(function () {"
                   "  var href = 'data:,pair';"
                   "  var at = JSON.stringify({type: 'tamsu-download', data: href, name: ''}).length - 2;"
                   "  return [href, 'x'.repeat(131071 - at) + '\\ud83d\\ude00.txt'];"
                   "})")
            << QString(114, u'x') + QStringLiteral("😀.txt") << QByteArray("pair");
    }
    void pageMadeLongDownloadsArriveWhole()
    {
        QFETCH(QString, make);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contents);
        QVERIFY(startStudio());
        const ScriptResult clicked =
            evaluate(m_controller->mainController(),
                     make + QStringLiteral(".then(function (d) {"
                                           "  var a = document.createElement('a');"
                                           "  a.href = d[0]; a.download = d[1]; a.click();"
                                           "  history.pushState({}, '', '/app?sent');"
                                           "  location.hash = 'sending';"
                                           "}); true"));
        QVERIFY2(clicked.ok, qPrintable(clicked.error));
        const QString path = m_folders.downloadsDir + u'/' + fileName;
        QTRY_COMPARE_WITH_TIMEOUT(contentsOf(path), contents, kTimeout);
    }

    // A link to another application's scheme is refused and the page stays: the studio goes
    // on taking its messages (a download the page makes is saved) and keeps its controls.
    void studioKeepsListeningAfterALinkToAnotherScheme_data()
    {
        QTest::addColumn<QString>("href");
        QTest::newRow("mail") << QStringLiteral("mailto:someone@example.org");
        QTest::newRow("application") << QStringLiteral("vscode://file/etc/hosts");
    }
    void studioKeepsListeningAfterALinkToAnotherScheme()
    {
        QFETCH(QString, href);
        QVERIFY(startStudio());
        QVERIFY(clickLink(m_harness->m_main->webView(), m_controller->mainController(), href));
        QTest::qWait(1000);
        QCOMPARE(m_controller->mainCurrentUrl(), std::optional(studioUrl().toString()));
        QVERIFY(m_controller->mainOnGemini());
        QVERIFY(!m_controller->splashVisible());

        const QString name = QStringLiteral("after-%1.txt").arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(evaluate(m_controller->mainController(),
                         QStringLiteral("var d = document.createElement('a');"
                                        "d.href = 'data:text/plain;base64,' + btoa('still listening');"
                                        "d.download = '%1'; document.body.appendChild(d); d.click(); true")
                             .arg(name))
                    .ok);
        const QString path = m_folders.downloadsDir + u'/' + name;
        QTRY_COMPARE_WITH_TIMEOUT(contentsOf(path), QByteArray("still listening"), kTimeout);
    }

    // A click on a studio link that the server answers with a file is a download, not a
    // page load: no splash stays over the page, and the page goes on working.
    void downloadLinkLeavesTheStudioUsable()
    {
        QVERIFY(startStudio());
        WebViewController *page = m_controller->mainController();
        QVERIFY(evaluate(page, QStringLiteral("window.marker = 7; true")).ok);
        const QString link =
            QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/export?picture.bin");
        QVERIFY(clickLink(m_harness->m_main->webView(), page, link));
        const QString path = m_folders.downloadsDir + QStringLiteral("/picture.bin");
        QTRY_COMPARE_WITH_TIMEOUT(contentsOf(path), QByteArray("bytes of picture.bin"), kTimeout);
        // The saver fetches the file after the engine reported the download, so the splash
        // had its chance to go by now; the watchdog would only reload the page 40 s later.
        QVERIFY(!m_controller->splashVisible());
        QVERIFY(!m_controller->watchdogRunning());
        QCOMPARE(m_controller->stuckCount(), 0);
        QCOMPARE(m_controller->mainCurrentUrl(), std::optional(studioUrl().toString()));
        QVERIFY(evaluate(page, QStringLiteral("window.marker")).value == 7);
    }

    void pageImagesAreCollected()
    {
        QVERIFY(startStudio());
        // "Send to phone" comes long after the page is usable; here the served picture may
        // still be on its way.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(m_controller->mainController(),
                     QStringLiteral("document.getElementById('served').naturalWidth > 0"))
                    .value == true,
            kTimeout);
        auto images = captureResult(m_controller->collectPageImages());
        QTRY_VERIFY_WITH_TIMEOUT(images->has_value(), kTimeout);
        QStringList sources;
        for (const nlohmann::json &item : **images)
            sources << QString::fromStdString(item.at("src").get<std::string>());
        QVERIFY2(sources.size() == 2,
                 qPrintable(sources.join(u' ').left(300))); // the icon is too small to offer
        QVERIFY(
            sources.contains(QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/picture.png")));
        QVERIFY(sources.filter(QStringLiteral("data:image/png;base64,")).size() == 1);
    }

    void windowOpenToAnotherSiteOpensThePanel()
    {
        QVERIFY(startStudio());
        const QString other = QStringLiteral("https://") + kOtherHost + QStringLiteral("/other");
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("window.open('%1'); true").arg(other))
                    .ok);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panelOpen(), kTimeout);
        QCOMPARE(m_controller->panelInitialUrl(), other);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panelController(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelTitle(), QStringLiteral("Other site"), kTimeout);
        // The window the page opened went to a sink, which let it go again.
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->sinkWindowIds().isEmpty(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->m_sinks->sinkCount(), 0, kTimeout);

        // Back appears once the panel has somewhere to go back to.
        auto *back = m_harness->m_panel->findChild<QAbstractButton *>(QStringLiteral("panel-back"));
        QVERIFY(back);
        QVERIFY(!back->isVisibleTo(m_harness->m_panel));
        QVERIFY(evaluate(m_controller->panelController(),
                         QStringLiteral("document.getElementById('next').click(); true"))
                    .ok);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panelCanGoBack(), kTimeout);
        QVERIFY(back->isVisibleTo(m_harness->m_panel));

        // Escape pressed inside the panel's page closes the panel. History moves on when the
        // navigation commits, before the new page has run its scripts; a key pressed in
        // between belongs to no page, so the press waits for the page to be loaded.
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(m_controller->panelController(),
                                          QStringLiteral("location.pathname + document.readyState"))
                                         .value == "/secondcomplete",
                                 kTimeout);
        QWidget *panelView = m_harness->m_panel->webView();
        panelView->setFocus();
        QTest::keyClick(inputOf(panelView), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panelOpen(), kTimeout);
    }

    void aboutBlankOpensTheSignInPopupThatClosesOnce()
    {
        QVERIFY(startStudio());
        PageStack *stack = m_harness->m_stack;
        QCOMPARE(stack->depth(), 1);
        QVERIFY(evaluate(m_controller->mainController(),
                         QStringLiteral(
                             "window.popup = window.open('about:blank', '', 'width=300,height=400'); true"))
                    .ok);
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 2, kTimeout);
        Route *dialog = stack->currentRoute();
        QCOMPARE(dialog->kind(), Route::Kind::dialog);
        QCOMPARE(dialog->widget()->size(), QSize(420, 560));
        QCOMPARE(dialog->widget()->windowTitle(), QStringLiteral("Sign in"));
        QVERIFY(m_controller->sinkWindowIds().isEmpty());

        // The close button and the page's own window.close() together take one route off.
        auto *close = dialog->widget()->findChild<QAbstractButton *>(QStringLiteral("auth-popup-close"));
        QVERIFY(close);
        close->click();
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("window.popup.close(); true")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 1, kTimeout);
        QTest::qWait(300);
        QCOMPARE(stack->depth(), 1);
    }

    void popupClosedByItsPage()
    {
        QVERIFY(startStudio());
        PageStack *stack = m_harness->m_stack;
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("window.popup = window.open(); true"))
                    .ok);
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 2, kTimeout);
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("window.popup.close(); true")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 1, kTimeout);
    }

    void authPopupSizes_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("no request") << QSize(1440, 900) << QSize() << QSize(520, 680);
        QTest::newRow("small request") << QSize(1440, 900) << QSize(300, 400) << QSize(420, 560);
        QTest::newRow("huge request") << QSize(1440, 900) << QSize(2000, 2000) << QSize(1408, 868);
        QTest::newRow("width only") << QSize(1440, 900) << QSize(700, -1) << QSize(700, 680);
        QTest::newRow("narrow window") << QSize(220, 900) << QSize(600, 600) << QSize(200, 600);
        QTest::newRow("tiny window") << QSize(100, 100) << QSize() << QSize(200, 200);
    }
    void authPopupSizes()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        QCOMPARE(authPopupSize(window, requested), expected);
    }

    void popupTitleAndFurtherWindows()
    {
        QVERIFY(startStudio());
        PageStack *stack = m_harness->m_stack;
        QVERIFY(
            evaluate(m_controller->mainController(), QStringLiteral("window.popup = window.open(''); true"))
                .ok);
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 2, kTimeout);
        QWidget *popup = stack->currentRoute()->widget();
        QCOMPARE(popup->size(), QSize(520, 680));

        auto setTitle = [&](const QString &title) {
            return evaluate(m_controller->mainController(),
                            QStringLiteral("window.popup.document.title = '%1'; true").arg(title))
                .ok;
        };
        QVERIFY(setTitle(QStringLiteral("  Google Account  ")));
        QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), QStringLiteral("Google Account"), kTimeout);
        QVERIFY(setTitle(QStringLiteral("   ")));
        QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), QStringLiteral("Sign in"), kTimeout);

        // A further window with a web address: a sink takes the window and the popup goes
        // there itself; one with another scheme changes nothing.
        const QString second = QStringLiteral("https://") + kOtherHost + QStringLiteral("/second");
        QVERIFY(evaluate(m_controller->mainController(),
                         QStringLiteral("window.popup.open('mailto:a@example.org'); true"))
                    .ok);
        QVERIFY(evaluate(m_controller->mainController(),
                         QStringLiteral("window.popup.open('%1'); true").arg(second))
                    .ok);
        QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), QStringLiteral("Second"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->sinkWindowIds().isEmpty(), kTimeout);
        QCOMPARE(stack->depth(), 2);
        QVERIFY(!m_controller->panelCreated());

        // A click beside the dialog leaves it open; the close button closes it.
        QTest::mouseClick(stack->currentRoute()->root(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::qWait(200);
        QCOMPARE(stack->depth(), 2);
        popup->findChild<QAbstractButton *>(QStringLiteral("auth-popup-close"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 1, kTimeout);
    }

    void panelToolbar()
    {
        QVERIFY(startStudio());
        const QString other = QStringLiteral("https://") + kOtherHost + QStringLiteral("/other");
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("window.open('%1'); true").arg(other))
                    .ok);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panelController(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelTitle(), QStringLiteral("Other site"), kTimeout);
        BrowserPanel *panel = m_harness->m_panel;
        QCOMPARE(panel->toolbar()->height(), BrowserPanel::kToolbarHeight);

        // A press on the toolbar marks the panel as focused.
        QVERIFY(!m_controller->panelFocused());
        QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("panel-title")), Qt::LeftButton);
        QVERIFY(m_controller->panelFocused());

        // Close hides the panel; reopening on the same site shows the same page, unreloaded.
        QVERIFY(evaluate(m_controller->panelController(), QStringLiteral("window.marker = 42; true")).ok);
        panel->findChild<QAbstractButton *>(QStringLiteral("panel-close"))->click();
        QVERIFY(!m_controller->panelOpen());
        QVERIFY(!m_controller->panelFocused());
        QVERIFY(m_controller->openPanel(QStringLiteral("https://") + kOtherHost + QStringLiteral("/second")));
        QTest::qWait(300);
        QVERIFY(evaluate(m_controller->panelController(), QStringLiteral("window.marker")).value == 42);

        // Reload reloads the panel's page.
        panel->findChild<QAbstractButton *>(QStringLiteral("panel-reload"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(m_controller->panelController(), QStringLiteral("window.marker === undefined")).value ==
                true,
            kTimeout);
    }

    // The toolbar's buttons pressed as a user does, through the window: Back, Forward and
    // Reload act on the panel's page.
    void panelButtonsTakeClicks()
    {
        QVERIFY(startStudio());
        QVERIFY(m_controller->openPanel(QStringLiteral("https://") + kOtherHost + QStringLiteral("/other")));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelTitle(), QStringLiteral("Other site"), kTimeout);
        QVERIFY(evaluate(m_controller->panelController(),
                         QStringLiteral("document.getElementById('next').click(); true"))
                    .ok);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelTitle(), QStringLiteral("Second"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panelCanGoBack(), kTimeout);

        BrowserPanel *panel = m_harness->m_panel;
        auto press = [&](const QString &name) {
            auto *button = panel->findChild<QAbstractButton *>(name);
            const QPoint centre = button->mapTo(m_harness.get(), button->rect().center());
            QTest::mouseClick(m_harness->windowHandle(), Qt::LeftButton, {}, centre);
        };
        press(QStringLiteral("panel-back"));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelTitle(), QStringLiteral("Other site"), kTimeout);
        press(QStringLiteral("panel-forward"));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelTitle(), QStringLiteral("Second"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(m_controller->panelController(),
                                          QStringLiteral("location.pathname + document.readyState"))
                                         .value == "/secondcomplete",
                                 kTimeout);
        QVERIFY(evaluate(m_controller->panelController(), QStringLiteral("window.marker = 42; true")).ok);
        press(QStringLiteral("panel-reload"));
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(m_controller->panelController(), QStringLiteral("window.marker === undefined")).value ==
                true,
            kTimeout);
    }

    // Only the controller hands addresses to other applications, and only mail, phone and
    // message ones: a link to any other scheme, clicked in a studio page, stays inside.
    void linksToOtherApplicationsStayInside_data()
    {
        QTest::addColumn<bool>("inPanel");
        QTest::addColumn<QString>("onClick");
        QTest::newRow("main page, link") << false << QString();
        QTest::newRow("main page, new window")
            << false << QStringLiteral("window.open(this.href); return false;");
        QTest::newRow("panel page, link") << true << QString();
    }
    void linksToOtherApplicationsStayInside()
    {
        QFETCH(bool, inPanel);
        QFETCH(QString, onClick);
        SchemeCatcher catcher(QStringLiteral("vscode"));
        QVERIFY(startStudio());
        QWidget *view = m_harness->m_main->webView();
        WebViewController *page = m_controller->mainController();
        if (inPanel) {
            QVERIFY(
                m_controller->openPanel(QStringLiteral("https://") + kOtherHost + QStringLiteral("/other")));
            QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelTitle(), QStringLiteral("Other site"), kTimeout);
            view = m_harness->m_panel->webView();
            page = m_controller->panelController();
        }
        QVERIFY(clickLink(view, page, QStringLiteral("vscode://file/etc/hosts"), onClick));
        QTest::qWait(1000);
        QVERIFY2(catcher.opened.isEmpty(), qPrintable(catcher.opened.join(u' ')));
    }

    // The sinks take the windows without showing or taking anything: the studio's top left
    // pixel keeps its colour, presses there reach the main view, and the keyboard stays put.
    void sinksStayInvisibleAndInert()
    {
        m_server.setPage(QStringLiteral("/green"),
                         "<html><body style='margin:0;background:#00ff00'>green</body></html>");
        QVERIFY(startStudio());
        QWidget *mainInput = inputOf(m_harness->m_main->webView());
        mainInput->setFocus();
        const QRgb corner = m_harness->grab(QRect(0, 0, 1, 1)).toImage().pixel(0, 0);

        const QString green = QStringLiteral("https://") + kOtherHost + QStringLiteral("/green");
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("window.open('%1'); true").arg(green))
                    .ok);
        QTRY_VERIFY_WITH_TIMEOUT(m_harness->m_sinks->sinkCount() > 0, kTimeout);
        int looks = 0;
        while (m_harness->m_sinks->sinkCount() > 0) {
            QCOMPARE(QColor(m_harness->grab(QRect(0, 0, 1, 1)).toImage().pixel(0, 0)), QColor(corner));
            QWidget *pressed = m_harness->m_page->childAt(0, 0);
            QVERIFY(pressed == m_harness->m_main || m_harness->m_main->isAncestorOf(pressed));
            QCOMPARE(QApplication::focusWidget(), mainInput);
            ++looks;
            QTest::qWait(10);
        }
        QVERIFY(looks > 0);
        // The window went to the panel, which shows it.
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->panelInitialUrl(), green, kTimeout);
    }

    // The page scripts on their own: what each sends, and what it does to the page.
    void pageScriptsBehaviour()
    {
        auto scripts = captureResult(StudioScripts::load());
        QTRY_VERIFY(scripts->has_value());

        QStringList messages;
        WebViewController *controller = nullptr;
        auto makeView = [&](UserScripts userScripts, WebViewSettings settings = {}) {
            return messageView(std::move(userScripts), messages, controller, settings);
        };
        const QString gemini = QString::fromLatin1(builtin::kGeminiOrigin);
        const QString accounts =
            QStringLiteral("https://") + QString::fromLatin1(builtin::kGoogleAccountsHost);

        // A signed-out studio page asks for sign-in instead of reporting ready.
        m_server.setPage(
            QStringLiteral("/signed-out"),
            "<html><body><textarea></textarea><a href='" + accounts.toUtf8() +
                "/ServiceLogin?continue=x'>Sign in</a><nav role='navigation' id='nav'>chats</nav>"
                "</body></html>");
        auto view = makeView((*scripts)->forMainView());
        QTRY_VERIFY_WITH_TIMEOUT(controller, kTimeout);
        QVERIFY(controller->loadUrl(QUrl(gemini + QStringLiteral("/signed-out"))).ok);
        const QString signIn =
            QStringLiteral("tamsu-signin:") + accounts + QStringLiteral("/ServiceLogin?continue=x");
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(signIn), kTimeout);
        QTest::qWait(700);
        QVERIFY(!messages.contains(QStringLiteral("tamsu-ready")));
        QCOMPARE(messages.count(signIn), 1);

        // The presentation style is in place.
        QVERIFY(
            evaluate(controller, QStringLiteral("!!document.getElementById('tamsu-hide-gemini')")).value ==
            true);

        // A click on the page's own sidebar.
        QVERIFY(evaluate(controller, QStringLiteral("document.getElementById('nav').click(); true")).ok);
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("tamsu-sidebar-click")), kTimeout);

        // The source dump answers with the page's HTML.
        QVERIFY(evaluate(controller, QStringLiteral("window.dispatchEvent(new MessageEvent('tamsu-host', "
                                                    "{data: 'tamsu-dump-source'})); true"))
                    .ok);
        QTRY_VERIFY_WITH_TIMEOUT(!messages.filter(QStringLiteral("\"tamsu-source\"")).isEmpty(), kTimeout);
        const nlohmann::json source =
            nlohmann::json::parse(messages.filter(QStringLiteral("\"tamsu-source\"")).first().toStdString());
        QVERIFY(QString::fromStdString(source.at("html").get<std::string>())
                    .contains(QStringLiteral("ServiceLogin")));

        // The panel's scripts: media wait for the user, even where the engine would let them
        // start (without the scripts, the same call is not refused).
        WebViewSettings autoplay;
        autoplay.mediaNeedsUserGesture = false;
        auto playOutcome = [&](UserScripts userScripts) -> QString {
            view.reset();
            controller = nullptr;
            view = makeView(std::move(userScripts), autoplay);
            if (!waitUntil([&] { return controller != nullptr; }, kTimeout) ||
                !controller->loadUrl(QUrl(gemini + QStringLiteral("/second"))).ok)
                return QStringLiteral("no view");
            const bool loaded = waitUntil(
                [&] {
                    return evaluate(controller, QStringLiteral("location.pathname + document.readyState"))
                               .value == "/secondcomplete";
                },
                kTimeout);
            if (!loaded)
                return QStringLiteral("not loaded");
            evaluate(controller,
                     QStringLiteral("window.outcome = 'pending'; var a = document.createElement('audio');"
                                    "a.src = '/missing.mp3'; a.play().then(function () {"
                                    " window.outcome = 'played'; }, function (e) {"
                                    " window.outcome = e.name; }); true"));
            // The promise settles once the engine has decided (a refusal at once, a missing
            // file after its request failed).
            ScriptResult outcome;
            const bool settled = waitUntil(
                [&] {
                    outcome = evaluate(controller, QStringLiteral("window.outcome"));
                    return outcome.value != "pending";
                },
                kTimeout);
            if (!settled)
                return QStringLiteral("pending");
            return outcome.value.is_string() ? QString::fromStdString(outcome.value.get<std::string>())
                                             : QString();
        };
        QCOMPARE(playOutcome((*scripts)->forPanel()), QStringLiteral("NotAllowedError"));
        QVERIFY(playOutcome({}) != QStringLiteral("NotAllowedError"));
        QVERIFY(messages.filter(QStringLiteral("tamsu-ready")).size() == 0);
    }

    // Every frame and a second injection: one ready, one key message per key press.
    void scriptsTolerateFramesAndASecondRun()
    {
        auto scripts = captureResult(StudioScripts::load());
        QTRY_VERIFY(scripts->has_value());
        UserScripts twice = (*scripts)->forMainView();
        twice += (*scripts)->forMainView();

        QStringList messages;
        WebViewController *controller = nullptr;
        m_server.setPage(
            QStringLiteral("/framed"),
            "<html><body><iframe id=inner src='/inner'></iframe><textarea></textarea></body></html>");
        m_server.setPage(QStringLiteral("/inner"), "<html><body><textarea id=t></textarea></body></html>");
        const std::unique_ptr<QWidget> shown = messageView(twice, messages, controller);
        QWidget &view = *shown;
        QTRY_VERIFY_WITH_TIMEOUT(controller, kTimeout);
        QVERIFY(
            controller->loadUrl(QUrl(QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/framed")))
                .ok);
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("tamsu-ready")), kTimeout);
        QTest::qWait(800);
        QCOMPARE(messages.count(QStringLiteral("tamsu-ready")), 1);

        view.setFocus();
        QTest::keyClick(inputOf(&view), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("tamsu-key:f5")), kTimeout);
        QTest::qWait(300);
        QCOMPARE(messages.count(QStringLiteral("tamsu-key:f5")), 1);
    }

    // A page that builds its input area after loading, hidden at first and then shown by a class
    // change, is reported ready once, after it shows; one that only shows a sign-in link later
    // asks for sign-in.
    void readyAndSignInFollowWhatThePageShowsLater_data()
    {
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QString>("expected");
        const QString accounts =
            QStringLiteral("https://") + QString::fromLatin1(builtin::kGoogleAccountsHost);
        QTest::newRow("input area") << QByteArray("<textarea></textarea>") << QStringLiteral("tamsu-ready");
        QTest::newRow("sign-in link")
            << ("<a href='" + accounts.toUtf8() + "/signin/x'>Sign in</a>")
            << (QStringLiteral("tamsu-signin:") + accounts + QStringLiteral("/signin/x"));
    }
    void readyAndSignInFollowWhatThePageShowsLater()
    {
        QFETCH(QByteArray, shown);
        QFETCH(QString, expected);
        auto scripts = captureResult(StudioScripts::load());
        QTRY_VERIFY(scripts->has_value());
        m_server.setPage(
            QStringLiteral("/later"),
            "<html><head><style>.off { display: none; }</style></head><body><script>"
            "window.addEventListener('load', function () { setTimeout(function () {"
            "  var box = document.createElement('div'); box.className = 'off';"
            "  box.innerHTML = \"" +
                shown +
                "\"; document.body.appendChild(box);"
                "  setTimeout(function () { window.shownAt = Date.now(); box.className = ''; }, 700);"
                "}, 300); });</script></body></html>");
        QStringList messages;
        WebViewController *controller = nullptr;
        const std::unique_ptr<QWidget> view = messageView((*scripts)->forMainView(), messages, controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller, kTimeout);
        QVERIFY(
            controller->loadUrl(QUrl(QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/later")))
                .ok);
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(expected), kTimeout);
        // Not before the page showed it.
        QVERIFY(evaluate(controller, QStringLiteral("!!window.shownAt")).value == true);
        QTest::qWait(700);
        QCOMPARE(messages.count(expected), 1);
        QCOMPARE(messages.size(), 1);
    }

    // The key-forwarding script names a key press as the shell's key table does, so a key
    // gives the same shortcut whether the application or the page sees it first.
    void keyScriptFollowsTheShellsKeyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers command = Qt::ControlModifier; // Qt's name for Command
        const Qt::KeyboardModifiers control = Qt::MetaModifier;    // and for a Mac's Control
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none;
        QTest::newRow("F5") << int(Qt::Key_F5) << none;
        QTest::newRow("Shift-F5") << int(Qt::Key_F5) << shift;
        QTest::newRow("Command-Control-F11") << int(Qt::Key_F11) << (command | control);
        QTest::newRow("Command-R") << int(Qt::Key_R) << command;
        QTest::newRow("Command-Shift-R") << int(Qt::Key_R) << (command | shift);
        QTest::newRow("Command-Control-R") << int(Qt::Key_R) << (command | control);
        QTest::newRow("R") << int(Qt::Key_R) << none;
        QTest::newRow("Command-Shift-H") << int(Qt::Key_H) << (command | shift);
        QTest::newRow("Command-Control-Shift-H") << int(Qt::Key_H) << (command | control | shift);
        QTest::newRow("Command-H") << int(Qt::Key_H) << command;
        QTest::newRow("Command-Control-F") << int(Qt::Key_F) << (command | control);
        QTest::newRow("Command-Control-Shift-F") << int(Qt::Key_F) << (command | control | shift);
        QTest::newRow("Command-F") << int(Qt::Key_F) << command;
    }
    void keyScriptFollowsTheShellsKeyTable()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        if (!m_keyView) {
            // One page for all rows; it takes keys once it has drawn itself.
            auto scripts = captureResult(StudioScripts::load());
            QTRY_VERIFY(scripts->has_value());
            WebViewOptions options;
            options.userScripts = (*scripts)->forPanel();
            WebViewCallbacks callbacks;
            callbacks.onCreated = [this](WebViewController *created) {
                m_keyPage = created;
                created->addJavaScriptHandler(
                    QStringLiteral("tamsu"), [this](const nlohmann::json &arguments) {
                        if (arguments.is_array() && !arguments.empty() && arguments[0].is_string())
                            m_keyMessages << QString::fromStdString(arguments[0].get<std::string>());
                        return nlohmann::json();
                    });
            };
            m_keyView.reset(
                webEngineLayer().createWebView(std::move(options), std::move(callbacks), nullptr));
            m_keyView->resize(400, 300);
            m_keyView->show();
            QTRY_VERIFY_WITH_TIMEOUT(m_keyPage, kTimeout);
            QVERIFY(
                m_keyPage
                    ->loadUrl(QUrl(QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/second")))
                    .ok);
            m_keyView->setFocus();
            QVERIFY(QTest::qWaitFor(
                [&] {
                    QTest::keyClick(inputOf(m_keyView.get()), Qt::Key_F5);
                    QTest::qWait(100);
                    return !m_keyMessages.isEmpty();
                },
                kTimeout));
            QTest::qWait(200);
        }
        m_keyMessages.clear();

        // A plain F5 after the key under test marks the end of what that key sent.
        QTest::keyClick(inputOf(m_keyView.get()), Qt::Key(key), modifiers);
        QTest::keyClick(inputOf(m_keyView.get()), Qt::Key_F5);
        QStringList expected;
        if (const std::optional<QString> name = studioShortcutFor(key, modifiers, true))
            expected << QStringLiteral("tamsu-key:") + *name;
        expected << QStringLiteral("tamsu-key:f5");
        QTRY_COMPARE_WITH_TIMEOUT(m_keyMessages, expected, kTimeout);
    }
};

QTEST_MAIN(TestStudioWeb)
#include "tst_studio_web.moc"
