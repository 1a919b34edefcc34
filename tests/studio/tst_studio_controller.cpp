/*
 * Drives StudioController through the events its web views would report and checks what it asks of
 * them. init gives each test fresh fakes: a FakeClock whose advance fires the controller's timers,
 * main and panel FakeWebViewController objects that record calls such as "load <address>" or
 * "reload", and folder, URL opener and window fakes installed as process-wide instances. Tests
 * build the controller with make or started, feed it onMain and onPanel events, "tamsu" handler
 * messages and shortcuts, then compare recorded calls, changed-signal counts and browser.log
 * lines. Shortcuts run as posted tasks, so runPending must follow them; cleanup destroys the
 * controller before the views and clock it uses.
 */
#include "config/built_in_settings.h"
#include "engine/message_bus.h"
#include "engine/method_channel.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/url_opener.h"
#include "platform/window_control.h"
#include "studio/app/studio_controller.h"
#include "support/fake_clock.h"
#include "support/fake_web_download.h"
#include "support/fake_web_view_controller.h"
#include "support/task_capture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using tamsu::CreateWindowRequest;
using tamsu::KeySource;
using tamsu::PopupRequest;
using tamsu::StudioController;
using tamsu::test::FakeClock;
using tamsu::test::FakeWebViewController;

namespace {

// Origin and host come from the built-in settings, so every address below follows them; kHome is
// the address each controller is built with and the one that going home loads.
const QString kGemini = QString::fromUtf8(tamsu::builtin::kGeminiOrigin);
const QString kAccounts = QString::fromUtf8(tamsu::builtin::kGoogleAccountsHost);
const QString kHome = kGemini + QStringLiteral("/app?hl=en");

// Holds every worker of the global thread pool while it lives, so that no work handed to a
// worker can finish before the test has done what must come first. The workers share the
// semaphores, which outlive this object until the last worker lets go.
class WorkersHeld {
public:
    // Queues one blocking task per pool thread and waits until all of them run, so the constructor
    // only returns once the pool has no free worker; each task signals holding, then sleeps on
    // released.
    WorkersHeld()
        : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            QThreadPool::globalInstance()->start([gate = m_gate] {
                gate->holding.release();
                gate->released.acquire();
            });
        }
        // Blocks until every queued task has signalled; a task queued behind a busy thread only
        // starts, and signals, once that thread frees up.
        m_gate->holding.acquire(m_count);
    }
    // Releases exactly as many permits as tasks were started, so each blocked worker wakes once
    // and the pool becomes usable again.
    ~WorkersHeld() { m_gate->released.release(m_count); }
    WorkersHeld(const WorkersHeld &) = delete;
    WorkersHeld &operator=(const WorkersHeld &) = delete;

private:
    // holding counts workers that have started; released is what they wait on before returning to
    // the pool.
    struct Gate {
        QSemaphore holding;
        QSemaphore released;
    };
    const int m_count;
    const std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// Only the downloads and application-support folders can be set; every other folder is reported
// missing. init points both into the test's temporary directory.
class FakeFolders : public tamsu::Folders {
public:
    std::optional<QString> downloads() const override { return downloadsDir; }
    std::optional<QString> documents() const override { return std::nullopt; }
    std::optional<QString> applicationSupport() const override { return supportDir; }
    std::optional<QString> temporary() const override { return std::nullopt; }
    std::optional<QString> pictures() const override { return std::nullopt; }
    std::optional<QString> downloadsDir;
    std::optional<QString> supportDir;
};

// Records each address instead of opening it and always reports success, so tests can compare the
// list with what the controller sent outside.
class FakeUrlOpener : public tamsu::UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

// Window control whose calls finish at once; it keeps the full-screen state and counts
// setFullScreen calls, and with failing set isFullScreen throws, which fullScreenFailureIsIgnored
// relies on.
class FakeWindowControl : public tamsu::WindowControl {
public:
    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> waitUntilReadyToShow(tamsu::WindowOptions, std::function<QCoro::Task<void>()>) override
    {
        co_return;
    }
    QCoro::Task<void> show() override { co_return; }
    QCoro::Task<void> maximize() override { co_return; }
    QCoro::Task<void> focus() override { co_return; }
    QCoro::Task<bool> isFullScreen() override
    {
        if (failing)
            throw std::runtime_error("no window");
        co_return fullScreen;
    }
    QCoro::Task<void> setFullScreen(bool value) override
    {
        fullScreen = value;
        ++toggles;
        co_return;
    }
    bool fullScreen = false;
    bool failing = false;
    int toggles = 0;
};

// The script handler receives its arguments as a JSON list; the page's messages arrive as its
// single text element.
nlohmann::json args(const QString &text)
{
    return nlohmann::json::array({text.toStdString()});
}

// Builds the page's image answer, {"type":"tamsu-images","items":[{"src":...}, ...]}, one item per
// source in the given order.
QString imagesMessage(const QStringList &sources)
{
    nlohmann::json items = nlohmann::json::array();
    for (const QString &src : sources)
        items.push_back({{"src", src.toStdString()}});
    return QString::fromStdString(nlohmann::json{{"type", "tamsu-images"}, {"items", items}}.dump());
}

// Reads the "src" text of one collected item; at throws if the key is missing.
QString srcOf(const nlohmann::json &item)
{
    return QString::fromStdString(item.at("src").get<std::string>());
}

} // namespace

// Each private slot is one test; QTest calls init before and cleanup after every one, so no
// controller, fake or environment setting carries over between tests.
class TestStudioController : public QObject {
    Q_OBJECT

private:
    // Fresh per test; everything the controller writes (data, diagnostics, downloads, support)
    // lives below it and goes away in cleanup.
    std::unique_ptr<QTemporaryDir> m_temp;
    FakeFolders m_folders;
    FakeUrlOpener m_opener;
    FakeWindowControl m_window;
    QStringList m_debugLines;
    // Declared before the controller: its timers must outlive it.
    std::unique_ptr<FakeClock> m_clock;
    // Stand for the main studio view and the side panel; the controller only sees them after
    // onMainCreated or onPanelCreated.
    std::unique_ptr<FakeWebViewController> m_main;
    std::unique_ptr<FakeWebViewController> m_panel;
    std::unique_ptr<StudioController> m_controller;

    // The diagnostics folder that TAMSU_DIAG points at; browser.log and app-source.html are
    // written there.
    QString diagDir() const { return m_temp->filePath(QStringLiteral("diag")); }

    // The messages of "browser.log", without their time stamps.
    QStringList logLines() const
    {
        // Reads the whole log on each call; a missing file gives an empty list. section(' ', 1)
        // keeps everything after the first space, so "<stamp> splash show" becomes "splash show".
        QFile file(diagDir() + QStringLiteral("/browser.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            lines << line.section(u' ', 1);
        return lines;
    }

    // Builds a new controller over the shared clock, replacing any earlier one. With a token the
    // getter yields it; without one the getter stays default-constructed, and
    // relayTokenAndPreparing shows relayToken then yields no value.
    StudioController &make(std::optional<QString> token = std::nullopt)
    {
        StudioController::TokenGetter getter;
        if (token) {
            // The outer lambda only forwards: the text goes in as an argument of the inner
            // coroutine, so it is copied into that coroutine's frame and does not depend on the
            // lambda's capture staying alive while the task runs.
            getter = [value = *token]() -> QCoro::Task<std::optional<QString>> {
                return [](QString text) -> QCoro::Task<std::optional<QString>> { co_return text; }(value);
            };
        }
        m_controller = std::make_unique<StudioController>(kHome, getter, *m_clock);
        return *m_controller;
    }

    // A started studio whose main view exists and shows the home page.
    StudioController &started()
    {
        // Expects start to have finished already, with no event-loop turn; QVERIFY returns from
        // the function it sits in, so it is wrapped in a void lambda inside this
        // reference-returning helper.
        StudioController &c = make();
        auto done = tamsu::test::captureDone(c.start());
        [&] { QVERIFY(*done); }();
        // Handing over the main view loads the home address queued by start, so m_main's calls
        // begin with "load <home>".
        c.onMainCreated(m_main.get());
        return c;
    }

    // The main view reports that the studio page is ready, and 500 ms pass.
    void becomeReady(StudioController &c)
    {
        // Load stop on home puts the main view on the studio page, the ready message starts the
        // 500 ms check, and advancing the clock fires it, hiding the splash.
        c.onMainLoadStop(kHome);
        m_main->callHandler(QStringLiteral("tamsu"), args(QStringLiteral("tamsu-ready")));
        m_clock->advance(500ms);
    }

    // Sends text from the main view's page through the handler exactly as the page script would.
    void send(const QString &text) { m_main->callHandler(QStringLiteral("tamsu"), args(text)); }

    // `text` as the page script slices a long message.
    static QStringList sliced(const QString &text, const QString &id, qsizetype sliceChars)
    {
        // Rounds up, so a final short slice carries the rest: 40 characters in slices of 16 give
        // count 3, with slices "tamsu-part:<id>:0:3:" plus 16 characters, index 1 with 16 more and
        // index 2 with the last 8.
        const qsizetype count = (text.size() + sliceChars - 1) / sliceChars;
        QStringList slices;
        for (qsizetype i = 0; i < count; ++i)
            slices << QStringLiteral("tamsu-part:%1:%2:%3:").arg(id).arg(i).arg(count) +
                          text.mid(i * sliceChars, sliceChars);
        return slices;
    }
    // Sends the slices in order as separate handler calls, as the page does.
    void sendInSlices(const QString &text, const QString &id, qsizetype sliceChars)
    {
        for (const QString &slice : sliced(text, id, sliceChars))
            send(slice);
    }

    // The page's download message, whose data field carries the file as a data: address.
    static QString downloadMessage(const char *name, const QByteArray &data)
    {
        return QString::fromStdString(
            nlohmann::json{{"type", "tamsu-download"}, {"data", data.toStdString()}, {"name", name}}.dump());
    }

    static QByteArray contentsOf(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened yields a marker that never equals the expected bytes, so
        // QTRY_COMPARE keeps polling until the file appears with the right contents.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    // Shortcuts run as later tasks on the event loop.
    static void runPending() { QCoreApplication::processEvents(); }

private Q_SLOTS:
    // Sets the environment and installs the fakes before any test builds a controller, since start
    // takes its data folder from TAMSU_DATA_DIR and the log goes to the TAMSU_DIAG folder.
    void init()
    {
        m_temp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temp->isValid());
        qputenv("TAMSU_DATA_DIR", m_temp->filePath(QStringLiteral("data")).toUtf8());
        qputenv("TAMSU_DIAG", diagDir().toUtf8());
        // Only signInSkippedByDiagnosticsSetting sets this, so it is cleared for every other test.
        qunsetenv("TAMSU_DIAG_SKIP_SIGNIN");
        m_folders.downloadsDir = m_temp->filePath(QStringLiteral("Downloads"));
        m_folders.supportDir = m_temp->filePath(QStringLiteral("support"));
        tamsu::Folders::setInstance(&m_folders);
        m_opener.opened.clear();
        tamsu::UrlOpener::setInstance(&m_opener);
        // Resets the window fake's fields in place; the instance pointer installed next stays the
        // same object.
        m_window = {};
        tamsu::WindowControl::setInstance(&m_window);
        m_debugLines.clear();
        // Collects the controller's debug output so startFailureShowsMessage can check what it
        // reported.
        tamsu::setDebugSink([this](const QString &line) { m_debugLines << line; });
        m_clock = std::make_unique<FakeClock>();
        m_main = std::make_unique<FakeWebViewController>();
        m_panel = std::make_unique<FakeWebViewController>();
    }

    void cleanup()
    {
        // The controller goes first: it holds pointers to the views and has timers on the clock,
        // which are destroyed after it.
        m_controller.reset();
        m_main.reset();
        m_panel.reset();
        m_clock.reset();
        tamsu::setDebugSink({});
        // Clearing the process-wide instances keeps a later test from reaching this test's fakes.
        tamsu::Folders::setInstance(nullptr);
        tamsu::UrlOpener::setInstance(nullptr);
        tamsu::WindowControl::setInstance(nullptr);
        // Deleting the temporary directory last removes every file the controller wrote.
        m_temp.reset();
    }

    // ---- address helpers ----

    void geminiUrl_data()
    {
        // Expects only HTTPS addresses on exactly the Gemini host, matched without regard to case,
        // with at least a slash after the origin.
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("app page") << std::optional<QString>(kGemini + QStringLiteral("/app")) << true;
        QTest::newRow("upper case") << std::optional<QString>(kGemini.toUpper() + QStringLiteral("/APP"))
                                    << true;
        QTest::newRow("origin without slash") << std::optional<QString>(kGemini) << false;
        QTest::newRow("longer host") << std::optional<QString>(kGemini + QStringLiteral(".evil.com/app"))
                                     << false;
        QTest::newRow("plain http") << std::optional<QString>(QStringLiteral("http://") + kGemini.mid(8) +
                                                              u'/')
                                    << false;
    }
    void geminiUrl()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(bool, expected);
        QCOMPARE(tamsu::isGeminiUrl(address), expected);
    }

    // The continue value is percent-encoded: ":", "/", "?", "=", "&" and the space are escaped, é
    // becomes its UTF-8 bytes %C3%A9, while !*'()~ stay as they are.
    void signInUrl()
    {
        QCOMPARE(tamsu::googleSignInUrl(QStringLiteral("https://g.co/a b?x=1&y=é!*'()~")),
                 QStringLiteral("https://") + kAccounts +
                     QStringLiteral(
                         "/ServiceLogin?continue=https%3A%2F%2Fg.co%2Fa%20b%3Fx%3D1%26y%3D%C3%A9!*'()~"));
    }

    // An absent or empty address, about:blank in any case and with a fragment, and the Google or
    // YouTube accounts hosts count as sign-in popups; other sites, other about: pages and
    // unparsable addresses do not.
    void authPopupUrl_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << std::optional<QString>() << true;
        QTest::newRow("empty") << std::optional<QString>(QString()) << true;
        QTest::newRow("about:blank") << std::optional<QString>(QStringLiteral("about:blank")) << true;
        QTest::newRow("About:Blank#x") << std::optional<QString>(QStringLiteral("About:Blank#x")) << true;
        QTest::newRow("google accounts")
            << std::optional<QString>(QStringLiteral("https://") + kAccounts.toUpper() +
                                      QStringLiteral("/o/oauth2"))
            << true;
        QTest::newRow("youtube accounts")
            << std::optional<QString>(QStringLiteral("https://") +
                                      QString::fromUtf8(tamsu::builtin::kYoutubeAccountsHost) + u'/')
            << true;
        QTest::newRow("other site") << std::optional<QString>(QStringLiteral("https://example.com/"))
                                    << false;
        QTest::newRow("about:srcdoc") << std::optional<QString>(QStringLiteral("about:srcdoc")) << false;
        QTest::newRow("unparsable") << std::optional<QString>(QStringLiteral("http://[::1")) << false;
    }
    void authPopupUrl()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(bool, expected);
        QCOMPARE(tamsu::isAuthPopupUrl(address), expected);
    }

    void siteOf_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << std::optional<QString>() << QString();
        QTest::newRow("unparsable") << std::optional<QString>(QStringLiteral("http://[::1")) << QString();
        QTest::newRow("www") << std::optional<QString>(QStringLiteral("https://WWW.Example.com/a"))
                             << "example.com";
        QTest::newRow("sub-domain") << std::optional<QString>(QStringLiteral("https://docs.example.com/"))
                                    << "example.com";
        // With no list of public suffixes, the last two labels of a.b.c.example.co.uk are "co.uk".
        QTest::newRow("deep") << std::optional<QString>(QStringLiteral("https://a.b.c.example.co.uk/"))
                              << "co.uk";
        QTest::newRow("two labels") << std::optional<QString>(QStringLiteral("https://example.com/"))
                                    << "example.com";
        // A one-label host is returned whole, without its port.
        QTest::newRow("one label") << std::optional<QString>(QStringLiteral("http://localhost:8080/"))
                                   << "localhost";
        QTest::newRow("www and three")
            << std::optional<QString>(QStringLiteral("https://www.shop.example.com/")) << "example.com";
    }
    void siteOf()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(QString, expected);
        QCOMPARE(tamsu::siteOf(address), expected);
    }

    // ---- construction and start ----

    void constructionDefaults()
    {
        // Before start the controller has no home, data folder or scripts, is not ready, and shows
        // the splash with no message at generation 0.
        StudioController &c = make();
        QCOMPARE(c.embeddedUrl(), kHome);
        QVERIFY(c.active());
        QVERIFY(!c.ready());
        QVERIFY(c.splashVisible());
        QVERIFY(!c.splashMessage());
        QCOMPARE(c.splashGeneration(), 0);
        QVERIFY(!c.watchdogRunning());
        QVERIFY(c.homeUrl().isEmpty());
        QVERIFY(c.downloads());
        QCOMPARE(c.uiScale(), 1.0);
        QVERIFY(!c.scripts());
    }

    // Without a main view start cannot load anything, so it keeps home as the pending address; the
    // view arriving later gets the load and clears it.
    void startQueuesHomeUntilMainViewExists()
    {
        StudioController &c = make();
        QSignalSpy changed(&c, &StudioController::changed);
        // QTRY_VERIFY turns the event loop until the flag captured from the start task is set.
        auto done = tamsu::test::captureDone(c.start());
        QTRY_VERIFY(*done);
        QVERIFY(c.ready());
        QVERIFY(c.scripts());
        QCOMPARE(c.homeUrl(), kHome);
        QCOMPARE(c.dataDir(), m_temp->filePath(QStringLiteral("data")));
        QVERIFY(QDir(*c.dataDir()).exists());
        QCOMPARE(c.pendingMainUrl(), kHome);
        QCOMPARE(c.splashGeneration(), 1);
        QVERIFY(c.watchdogRunning());
        QCOMPARE(changed.count(), 2); // splash shown, ready

        // Creation installs the "tamsu" handler and loads the queued home; the log then holds only
        // the splash shown by start.
        c.onMainCreated(m_main.get());
        QVERIFY(m_main->hasHandler(QStringLiteral("tamsu")));
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + kHome});
        QVERIFY(!c.pendingMainUrl());
        QCOMPARE(c.mainCurrentUrl(), kHome);
        QCOMPARE(logLines(), QStringList{QStringLiteral("splash show")});
    }

    // With TAMSU_DATA_DIR unset, the data folder is "TamsuStudio" under application support, and
    // start creates it.
    void dataDirDefaultsToApplicationSupport()
    {
        qunsetenv("TAMSU_DATA_DIR");
        StudioController &c = started();
        QCOMPARE(c.dataDir(), *m_folders.supportDir + QStringLiteral("/TamsuStudio"));
        QVERIFY(QDir(*c.dataDir()).exists());
    }

    void startFailureShowsMessage()
    {
        // A data folder below a plain file cannot be created.
        QFile blocker(m_temp->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // TAMSU_DATA_DIR points below the plain file, so creating the data folder fails inside
        // start.
        qputenv("TAMSU_DATA_DIR", (blocker.fileName() + QStringLiteral("/data")).toUtf8());
        StudioController &c = make();
        QSignalSpy changed(&c, &StudioController::changed);
        auto done = tamsu::test::captureDone(c.start());
        QTRY_VERIFY(*done);
        QVERIFY(!c.ready());
        QVERIFY(c.splashVisible());
        QVERIFY(c.splashMessage());
        QVERIFY(c.splashMessage()->startsWith(QStringLiteral("TAMSU Studio couldn't start:\n")));
        // The prefix is 29 characters including its line break, so a longer message carries the
        // reason after it.
        QVERIFY(c.splashMessage()->size() > 29);
        QVERIFY(!c.watchdogRunning());
        QCOMPARE(changed.count(), 2);
        // Exactly one debug line reports the failure, and it spans several lines.
        QCOMPARE(m_debugLines.size(), 1);
        QVERIFY(m_debugLines[0].startsWith(QStringLiteral("[TAMSU] studio surface failed: ")));
        QVERIFY(m_debugLines[0].contains(u'\n'));
        // Nothing retries.
        m_clock->advance(200s);
        QCOMPARE(changed.count(), 2);
    }

    // ---- splash and watchdog ----

    void watchdogStages()
    {
        // Each stage fires 40 s after the splash generation it belongs to; stages 1 and 2 show a
        // new splash, so the next 40 s count from there.
        StudioController &c = started();
        QSignalSpy changed(&c, &StudioController::changed);
        m_main->calls.clear();

        // One millisecond short of 40 s nothing has happened yet.
        m_clock->advance(39999ms);
        QCOMPARE(c.stuckCount(), 0);

        m_clock->advance(1ms); // stage 1: reload
        QCOMPARE(c.stuckCount(), 1);
        QCOMPARE(c.splashGeneration(), 2);
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("reload")});
        QVERIFY(c.watchdogRunning());

        m_clock->advance(40s); // stage 2: Google sign-in for the home address
        QCOMPARE(c.stuckCount(), 2);
        QCOMPARE(c.splashGeneration(), 3);
        QCOMPARE(m_main->calls.last(), QStringLiteral("load ") + tamsu::googleSignInUrl(kHome));

        m_clock->advance(40s); // stage 3: the message, no further watchdog
        QCOMPARE(c.stuckCount(), 3);
        QCOMPARE(c.splashMessage(), StudioController::kCouldNotLoad);
        QVERIFY(!c.watchdogRunning());
        QCOMPARE(c.splashGeneration(), 3);
        // Stage 3 loads nothing: the two calls are stage 1's reload and stage 2's sign-in load,
        // and one change was emitted per stage.
        QCOMPARE(m_main->calls.size(), 2);
        QCOMPARE(changed.count(), 3);

        m_clock->advance(400s);
        QCOMPARE(c.stuckCount(), 3);

        // F5 brings the splash back; the page still never reports ready, so 40 s later the
        // message returns at once: the count only resets on "tamsu-ready".
        c.handleShortcut(QStringLiteral("f5"), KeySource::native);
        runPending();
        QVERIFY(!c.splashMessage());
        QVERIFY(c.watchdogRunning());
        m_clock->advance(40s);
        QCOMPARE(c.stuckCount(), 4);
        QCOMPARE(c.splashMessage(), StudioController::kCouldNotLoad);

        QStringList expected{QStringLiteral("splash show"), QStringLiteral("splash stuck count=1"),
                             QStringLiteral("splash show"), QStringLiteral("splash stuck count=2"),
                             QStringLiteral("splash show"), QStringLiteral("splash stuck count=3"),
                             QStringLiteral("splash show"), QStringLiteral("splash stuck count=4")};
        QCOMPARE(logLines(), expected);
    }

    // showSplash at 30 s starts generation 2, so the timer of generation 1 due at 40 s does
    // nothing; the next stage fires at 70 s, 40 s after the new splash.
    void watchdogOfOldGenerationDoesNothing()
    {
        StudioController &c = started();
        m_clock->advance(30s);
        c.showSplash(); // new generation, new 40 s
        m_clock->advance(30s);
        QCOMPARE(c.stuckCount(), 0);
        m_clock->advance(10s);
        QCOMPARE(c.stuckCount(), 1);
    }

    // The ready message resets the stuck count at once, but the splash only hides after 500 ms;
    // that hide is the single change emitted.
    void readyHidesSplashAfter500ms()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        m_clock->advance(40s); // stuck once
        QCOMPARE(c.stuckCount(), 1);
        QSignalSpy changed(&c, &StudioController::changed);
        send(QStringLiteral("tamsu-ready"));
        QCOMPARE(c.stuckCount(), 0);
        QVERIFY(c.splashVisible());
        m_clock->advance(499ms);
        QVERIFY(c.splashVisible());
        m_clock->advance(1ms);
        QVERIFY(!c.splashVisible());
        QVERIFY(!c.watchdogRunning());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(logLines().mid(logLines().size() - 2),
                 (QStringList{QStringLiteral("tamsu-ready"), QStringLiteral("splash hide")}));
    }

    // 120 s without a ready message run all three stages, leaving the message on the splash; a
    // ready from the studio page still hides it after 500 ms.
    void readyFromMessageState()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        m_clock->advance(120s);
        QVERIFY(c.splashMessage());
        c.onMainLoadStop(kHome); // back from the sign-in stage
        send(QStringLiteral("tamsu-ready"));
        m_clock->advance(500ms);
        QVERIFY(!c.splashVisible());
    }

    // F5 at 200 ms shows a new splash, so the ready check due at 500 ms belongs to an older
    // generation and leaves the splash and watchdog running.
    void readyThenReloadKeepsSplash()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        send(QStringLiteral("tamsu-ready"));
        m_clock->advance(200ms);
        c.handleShortcut(QStringLiteral("f5"), KeySource::native);
        runPending();
        m_clock->advance(300ms);
        QVERIFY(c.splashVisible());
        QVERIFY(c.watchdogRunning());
    }

    // The check at 500 ms looks at the page again: the main view moved to about:blank after the
    // ready message, so the splash stays.
    void readyCheckNeedsGeminiStill()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        send(QStringLiteral("tamsu-ready"));
        c.onMainHistory(QStringLiteral("about:blank"));
        m_clock->advance(500ms);
        QVERIFY(c.splashVisible());
    }

    // A ready message from a non-Gemini page neither resets the stuck count nor hides a splash
    // shown afterwards.
    void readyIgnoredOffGemini()
    {
        StudioController &c = started();
        // A Google sign-in page finished loading: the splash hides, but ready means nothing there.
        const QString signIn = QStringLiteral("https://") + kAccounts + QStringLiteral("/ServiceLogin");
        c.onMainLoadStart(signIn);
        m_clock->advance(40s);
        QCOMPARE(c.stuckCount(), 1);
        c.onMainLoadStop(signIn);
        QVERIFY(!c.splashVisible());
        c.showSplash();
        send(QStringLiteral("tamsu-ready"));
        m_clock->advance(1s);
        QVERIFY(c.splashVisible());
        QCOMPARE(c.stuckCount(), 1);
    }

    // Load stop hides the splash only for http and https pages off Gemini; about:, data: and the
    // studio's own pages leave it for the ready message.
    void loadStopHidesOnlyForOtherWebPages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("about:blank") << QStringLiteral("about:blank") << false;
        QTest::newRow("gemini") << kHome << false;
        QTest::newRow("google sign-in")
            << QStringLiteral("https://") + kAccounts + QStringLiteral("/signin") << true;
        QTest::newRow("http") << QStringLiteral("http://example.com/") << true;
        QTest::newRow("data") << QStringLiteral("data:text/html,x") << false;
    }
    // Every load stop also records the address as the main view's current one and logs "main done
    // <address>".
    void loadStopHidesOnlyForOtherWebPages()
    {
        QFETCH(QString, url);
        QFETCH(bool, hidden);
        StudioController &c = started();
        c.onMainLoadStop(url);
        QCOMPARE(!c.splashVisible(), hidden);
        QCOMPARE(c.mainCurrentUrl(), url);
        QVERIFY(logLines().contains(QStringLiteral("main done ") + url));
    }

    // A load start on a Gemini address while the page is shown brings the splash back with a new
    // generation; the second start adds one change for itself and the three null calls add none.
    void geminiLoadStartShowsSplashAgain()
    {
        StudioController &c = started();
        becomeReady(c);
        QVERIFY(!c.splashVisible());
        const int generation = c.splashGeneration();
        QSignalSpy changed(&c, &StudioController::changed);
        c.onMainLoadStart(kGemini + QStringLiteral("/app/123"));
        QVERIFY(c.splashVisible());
        QCOMPARE(c.splashGeneration(), generation + 1);
        QCOMPARE(changed.count(), 2); // splash, then the load start itself
        // A second Gemini start while visible starts no new generation.
        c.onMainLoadStart(kGemini + QStringLiteral("/app/456"));
        QCOMPARE(c.splashGeneration(), generation + 1);
        // Nothing for no address.
        c.onMainLoadStart(std::nullopt);
        c.onMainLoadStop(std::nullopt);
        c.onMainHistory(std::nullopt);
        QCOMPARE(changed.count(), 3);
        // A start is no page yet: the address is the last committed one.
        QCOMPARE(c.mainCurrentUrl(), kHome);
        c.onMainHistory(kGemini + QStringLiteral("/app/456"));
        QCOMPARE(c.mainCurrentUrl(), kGemini + QStringLiteral("/app/456"));
    }

    // A navigation that is refused (another application's scheme) or turns into a download
    // never commits: the address, the page's messages and the splash stay as they were.
    void uncommittedNavigationsChangeNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("download");
        QTest::newRow("mail link") << QStringLiteral("mailto:someone@example.org") << false;
        QTest::newRow("application link") << QStringLiteral("vscode://file/etc/hosts") << false;
        QTest::newRow("studio link answered with a file") << kGemini + QStringLiteral("/export/1") << true;
        QTest::newRow("other site answered with a file")
            << QStringLiteral("https://files.example.org/1") << true;
    }
    void uncommittedNavigationsChangeNothing()
    {
        QFETCH(QString, url);
        QFETCH(bool, download);
        StudioController &c = started();
        becomeReady(c);
        QVERIFY(!c.splashVisible());
        c.onMainLoadStart(url);
        if (download) {
            tamsu::test::FakeWebDownload file(QUrl(QStringLiteral("data:,x")), QStringLiteral("file.txt"));
            c.onMainDownload(&file);
        }
        QVERIFY(!c.splashVisible());
        QVERIFY(!c.watchdogRunning());
        QCOMPARE(c.mainCurrentUrl(), kHome);
        QVERIFY(c.mainOnGemini());
        // The page's download message is still accepted after the load start, so the controller
        // still treats the main view as on the studio page.
        send(QStringLiteral(R"({"type":"tamsu-download","data":"data:,kept","name":"kept.txt"})"));
        QTRY_VERIFY(QFile::exists(*m_folders.downloadsDir + QStringLiteral("/kept.txt")));
    }

    // A download while a page load of the studio's own runs leaves that load's splash.
    void downloadKeepsTheSplashOfACommittedLoad()
    {
        // The history commit makes the /app/2 load the studio's own, so its splash stays when a
        // download arrives; the splash goHome shows stays the same way.
        StudioController &c = started();
        becomeReady(c);
        c.onMainLoadStart(kGemini + QStringLiteral("/app/2"));
        c.onMainHistory(kGemini + QStringLiteral("/app/2"));
        tamsu::test::FakeWebDownload first(QUrl(QStringLiteral("data:,x")), QStringLiteral("file.txt"));
        c.onMainDownload(&first);
        QVERIFY(c.splashVisible());
        c.goHome();
        tamsu::test::FakeWebDownload second(QUrl(QStringLiteral("data:,y")), QStringLiteral("file.txt"));
        c.onMainDownload(&second);
        QVERIFY(c.splashVisible());
    }

    // onMainHistory emits changed only when the address differs from the current one.
    void historyNotifiesOnChangeOnly()
    {
        StudioController &c = started();
        QSignalSpy changed(&c, &StudioController::changed);
        c.onMainHistory(kHome);
        QCOMPARE(changed.count(), 0);
        c.onMainHistory(kGemini + QStringLiteral("/app/1"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.mainCurrentUrl(), kGemini + QStringLiteral("/app/1"));
    }

    // The second hide finds the splash hidden already, so it emits and logs nothing.
    void hideSplashTwiceNotifiesOnce()
    {
        StudioController &c = started();
        QSignalSpy changed(&c, &StudioController::changed);
        c.hideSplash();
        c.hideSplash();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(logLines().count(QStringLiteral("splash hide")), 1);
    }

    void reloadMainFallsBack()
    {
        StudioController &c = started();
        m_main->calls.clear();
        c.reloadMain();
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("reload")});

        // A failed reload loads the home address.
        m_main->calls.clear();
        m_main->nextReloadResult = tamsu::WebCallResult::failure(QStringLiteral("gone"));
        c.reloadMain();
        QCOMPARE(m_main->calls, (QStringList{QStringLiteral("reload"), QStringLiteral("load ") + kHome}));

        // An about: page is not reloaded but replaced by home.
        m_main->calls.clear();
        c.onMainHistory(QStringLiteral("about:blank"));
        c.reloadMain();
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + kHome});
    }

    // A failing load result is written to the log with its error text.
    void loadFailureIsLogged()
    {
        StudioController &c = started();
        m_main->nextLoadResult = tamsu::WebCallResult::failure(QStringLiteral("bad address"));
        c.goHome();
        QCOMPARE(logLines().last(), QStringLiteral("loadUrl failed: bad address"));
    }

    // A lost renderer on a ready page shows the splash, reloads the main view and logs the loss.
    void rendererGoneReloadsBehindSplash()
    {
        StudioController &c = started();
        becomeReady(c);
        m_main->calls.clear();
        c.onMainRendererGone();
        QVERIFY(c.splashVisible());
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("reload")});
        QVERIFY(logLines().contains(QStringLiteral("main renderer gone")));
    }

    // Before start there is no home, so a new embedded address is dropped; the first controller is
    // destroyed before started builds another.
    void openEmbeddedUrl()
    {
        StudioController &c = make();
        c.openEmbeddedUrl(QStringLiteral("https://other.example/")); // not ready: ignored
        QVERIFY(c.homeUrl().isEmpty());
        m_controller.reset();

        StudioController &s = started();
        s.openPanel(QStringLiteral("https://example.com/"));
        becomeReady(s);
        m_main->calls.clear();
        QSignalSpy changed(&s, &StudioController::changed);
        // Opening the current home again changes nothing; another address becomes home, closes the
        // panel and loads behind a new splash.
        s.openEmbeddedUrl(kHome);
        QCOMPARE(changed.count(), 0);
        const QString next = kGemini + QStringLiteral("/gem/2");
        s.openEmbeddedUrl(next);
        QCOMPARE(s.homeUrl(), next);
        QVERIFY(!s.panelOpen());
        QVERIFY(s.splashVisible());
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + next});
    }

    // ---- page messages ----

    void keyMessagesWorkOnAnyPage()
    {
        // A key message is honoured from a non-Gemini page too; the home load runs only once
        // runPending delivers the posted shortcut.
        StudioController &c = started();
        c.onMainLoadStop(QStringLiteral("https://") + kAccounts + QStringLiteral("/signin"));
        m_main->calls.clear();
        send(QStringLiteral("tamsu-key:home"));
        QVERIFY(m_main->calls.isEmpty()); // not inside the call
        runPending();
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + kHome});
        QVERIFY(c.splashVisible());
    }

    // Neither an empty key name nor the "tamsu-dpr:2" message emits changed or shows the splash.
    void emptyKeyNameRunsNothing()
    {
        StudioController &c = started();
        becomeReady(c);
        QSignalSpy changed(&c, &StudioController::changed);
        send(QStringLiteral("tamsu-key:"));
        send(QStringLiteral("tamsu-dpr:2"));
        runPending();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!c.splashVisible());
    }

    // Messages other than keys are ignored unless the main view shows the studio page.
    void messagesNeedGemini_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("ready") << QStringLiteral("tamsu-ready");
        QTest::newRow("sign-in") << QStringLiteral("tamsu-signin:https://") + kAccounts +
                                        QStringLiteral("/x");
        QTest::newRow("sidebar") << QStringLiteral("tamsu-sidebar-click");
        QTest::newRow("json") << QStringLiteral(R"({"type":"tamsu-source","html":"<p>"})");
    }
    void messagesNeedGemini()
    {
        QFETCH(QString, message);
        StudioController &c = started();
        c.openPanel(QStringLiteral("https://example.com/"));
        // Load stop on another site moves the main view off Gemini before the message arrives.
        c.onMainLoadStop(QStringLiteral("https://example.com/other"));
        m_main->calls.clear();
        QSignalSpy changed(&c, &StudioController::changed);
        send(message);
        m_clock->advance(1s);
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_main->calls.isEmpty());
        QVERIFY(c.panelOpen());
        QVERIFY(!QFile::exists(diagDir() + QStringLiteral("/app-source.html")));
    }

    // A second sign-in request before the page reports ready loads nothing; ready clears
    // googleSignInStarted, so a later request loads again.
    void signInRequestedOnceUntilReady()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        m_main->calls.clear();
        const QString target =
            QStringLiteral("https://") + kAccounts + QStringLiteral("/ServiceLogin?continue=x");
        send(QStringLiteral("tamsu-signin:") + target);
        send(QStringLiteral("tamsu-signin:") + target);
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + target});
        QVERIFY(c.googleSignInStarted());
        QCOMPARE(logLines().last(), QStringLiteral("google sign-in → ") + target);

        // Back on the studio page, which reports ready: it may ask again.
        c.onMainLoadStop(kHome);
        send(QStringLiteral("tamsu-ready"));
        QVERIFY(!c.googleSignInStarted());
        m_main->calls.clear();
        send(QStringLiteral("tamsu-signin:") + target);
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + target});
    }

    // Any target other than an https address on exactly the accounts host is replaced by the
    // sign-in address for home.
    void signInToOtherHostGoesToAccountsForHome_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("other host") << QStringLiteral("https://evil.example/ServiceLogin");
        QTest::newRow("host prefix") << QStringLiteral("https://") + kAccounts +
                                            QStringLiteral(".evil.example/");
        QTest::newRow("http") << QStringLiteral("http://") + kAccounts + QStringLiteral("/x");
        // The scheme is compared as written, so an upper-case HTTPS is replaced too.
        QTest::newRow("upper case") << QStringLiteral("HTTPS://") + kAccounts + QStringLiteral("/x");
        QTest::newRow("empty") << QString();
    }
    void signInToOtherHostGoesToAccountsForHome()
    {
        QFETCH(QString, address);
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        m_main->calls.clear();
        send(QStringLiteral("tamsu-signin:") + address);
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + tamsu::googleSignInUrl(kHome)});
    }

    void signInSkippedByDiagnosticsSetting()
    {
        // Even the value "0" turns the sign-in off.
        qputenv("TAMSU_DIAG_SKIP_SIGNIN", "0");
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        m_main->calls.clear();
        send(QStringLiteral("tamsu-signin:https://") + kAccounts + QStringLiteral("/x"));
        QVERIFY(m_main->calls.isEmpty());
        QVERIFY(!c.googleSignInStarted());
    }

    // With the panel closed the click emits nothing; with it open the click closes it.
    void sidebarClickClosesPanel()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        QSignalSpy changed(&c, &StudioController::changed);
        send(QStringLiteral("tamsu-sidebar-click")); // panel closed: nothing
        QCOMPARE(changed.count(), 0);
        c.openPanel(QStringLiteral("https://example.com/"));
        send(QStringLiteral("tamsu-sidebar-click"));
        QVERIFY(!c.panelOpen());
    }

    // The html text is written as UTF-8 to app-source.html in the diagnostics folder.
    void sourceMessageWritesDiagnostics()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        send(QStringLiteral(R"({"type":"tamsu-source","html":"<html>é</html>"})"));
        QFile file(diagDir() + QStringLiteral("/app-source.html"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("<html>é</html>"));
    }

    void dataDownloadIsSaved_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("named")
            << QStringLiteral(R"({"type":"tamsu-download","data":"data:,Hello%20World","name":"note.txt"})")
            << QStringLiteral("note.txt");
        // Without a name the file is "download" with an extension matching the data address's
        // image/png type.
        QTest::newRow("unnamed image")
            << QStringLiteral(R"({"type":"tamsu-download","data":"data:image/png;base64,iVBORw0KGgo="})")
            << QStringLiteral("download.png");
        // A name that is not text falls back to "download", here with no extension for a data:
        // address that names no type.
        QTest::newRow("name not a text")
            << QStringLiteral(R"({"type":"tamsu-download","data":"data:,x","name":7})")
            << QStringLiteral("download");
    }
    // Saving completes later than the handler call, so QTRY_VERIFY polls for the file in the
    // downloads folder.
    void dataDownloadIsSaved()
    {
        QFETCH(QString, message);
        QFETCH(QString, fileName);
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        send(message);
        QTRY_VERIFY(QFile::exists(*m_folders.downloadsDir + u'/' + fileName));
    }

    // A file the page makes is announced and answered with a one-time loopback address, to
    // which the studio's origin posts its bytes.
    void announcedUploadIsAnsweredAndSaved()
    {
        // The announcement is answered with an object whose url is a loopback address; the file
        // name gets its extension from the mime type, and the bytes arrive only through the POST.
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        const nlohmann::json answer = m_main->callHandler(
            QStringLiteral("tamsu"),
            args(QStringLiteral(R"({"type":"tamsu-upload","name":"made","size":5,"mime":"image/png"})")));
        QVERIFY(answer.is_object() && answer["url"].is_string());
        const QUrl url(QString::fromStdString(answer["url"].get<std::string>()));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QTcpSocket page;
        page.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        // A raw HTTP request as the page would send it: the path from the answer, the Gemini
        // origin as Origin, and a five-byte body matching the announced size.
        page.write("POST " + url.path().toLatin1() + " HTTP/1.1\r\nOrigin: " +
                   QByteArray(tamsu::builtin::kGeminiOrigin) + "\r\nContent-Length: 5\r\n\r\nbytes");
        QTRY_COMPARE(contentsOf(*m_folders.downloadsDir + QStringLiteral("/made.png")), QByteArray("bytes"));
    }

    // Each announcement is answered with null: off the studio page, or with a size that is not a
    // number, is negative or is too large, or when sent in slices.
    void uploadAnnouncementRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        const QString good = QStringLiteral(R"({"type":"tamsu-upload","name":"a.bin","size":5})");
        QTest::newRow("not the studio page") << QStringLiteral("https://example.com/app") << good;
        QTest::newRow("size not a number")
            << kHome << QStringLiteral(R"({"type":"tamsu-upload","name":"a.bin","size":"5"})");
        QTest::newRow("negative size")
            << kHome << QStringLiteral(R"({"type":"tamsu-upload","name":"a.bin","size":-1})");
        QTest::newRow("larger than any file")
            << kHome << QStringLiteral(R"({"type":"tamsu-upload","name":"a.bin","size":99999999999999})");
        // A one-slice message is still sliced, and an upload announcement is only answered when
        // sent whole.
        QTest::newRow("in slices") << kHome << QStringLiteral("tamsu-part:u1:0:1:") + good;
    }
    void uploadAnnouncementRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        StudioController &c = started();
        c.onMainLoadStop(address);
        QVERIFY(m_main->callHandler(QStringLiteral("tamsu"), args(message)).is_null());
    }

    // A long message comes in slices; joined, it is the message the page sent.
    void slicedDownloadIsSavedExactly()
    {
        // 300 KiB of random bytes become 409,600 base64 characters; with the JSON around them,
        // slices of 65,536 characters give 7 slices, and the joined file must match byte for byte.
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        QByteArray bytes(300 * 1024, Qt::Uninitialized);
        // fillRange writes size/4 32-bit words, covering all 307,200 bytes; the fixed seed keeps
        // the data the same on each run.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        sendInSlices(
            downloadMessage("sliced.bin", "data:application/octet-stream;base64," + bytes.toBase64()),
            QStringLiteral("d1"), 64 * 1024);
        const QString path = *m_folders.downloadsDir + QStringLiteral("/sliced.bin");
        QTRY_COMPARE(contentsOf(path), bytes);
    }

    // A message in slices is honoured when a whole one would be: on the studio page, by the
    // page that sent it, and never a slice inside a joined message.
    void slicedMessagesFollowTheRules_data()
    {
        QTest::addColumn<QString>("event"); // between the first slice and the others
        QTest::addColumn<bool>("nested");
        QTest::addColumn<bool>("saved");
        QTest::newRow("nothing") << QString() << false << true;
        QTest::newRow("navigation refused") << QStringLiteral("load start") << false << true;
        QTest::newRow("same-document navigation") << QStringLiteral("history") << false << true;
        QTest::newRow("sent from another site") << QStringLiteral("other site first") << false << false;
        QTest::newRow("page changed") << QStringLiteral("page changed") << false << false;
        QTest::newRow("content process gone") << QStringLiteral("renderer gone") << false << false;
        QTest::newRow("studio left while joining") << QStringLiteral("other site last") << false << false;
        // The whole message is itself a slice, so joining yields another slice, which must not be
        // joined again or acted on.
        QTest::newRow("slice inside a joined message") << QString() << true << false;
    }
    void slicedMessagesFollowTheRules()
    {
        QFETCH(QString, event);
        QFETCH(bool, nested);
        QFETCH(bool, saved);
        StudioController &c = started();
        const QString otherSite = QStringLiteral("https://") + kAccounts + QStringLiteral("/signin");
        // For the "other site first" row the main view shows a sign-in page when the first slice
        // arrives.
        c.onMainLoadStop(event == QLatin1String("other site first") ? otherSite : kHome);
        QString message = downloadMessage("rule.txt", "data:,sliced");
        if (nested)
            message = QStringLiteral("tamsu-part:inner:0:1:") + message;
        // Slices of 16 characters split the message into several parts; the check below needs a
        // first, a middle and a last one.
        const QStringList slices = sliced(message, QStringLiteral("r"), 16);
        QVERIFY(slices.size() > 2);
        send(slices.first());
        // Each event falls after the first slice and before the rest: a refused navigation and a
        // same-document history change keep the partial message, while a new page load or a lost
        // renderer discards it.
        if (event == QLatin1String("load start")) {
            c.onMainLoadStart(QStringLiteral("mailto:someone@example.com"));
        } else if (event == QLatin1String("history")) {
            c.onMainHistory(kHome + QStringLiteral("#chat"));
        } else if (event == QLatin1String("page changed")) {
            c.onMainLoadStart(kHome);
            c.onMainLoadStop(kHome);
        } else if (event == QLatin1String("renderer gone")) {
            c.onMainRendererGone();
        }
        {
            // The studio is left while a worker reads the joined message: the workers are held
            // until then, or a quick worker could finish before the main view leaves.
            std::optional<WorkersHeld> held;
            if (event == QLatin1String("other site last"))
                held.emplace();
            for (const QString &slice : slices.mid(1))
                send(slice);
            // The view leaves the studio after every slice is sent but before any worker can run;
            // the end of this block then releases the workers.
            if (held)
                c.onMainLoadStop(otherSite);
        }

        const QString path = *m_folders.downloadsDir + QStringLiteral("/rule.txt");
        if (saved) {
            QTRY_COMPARE(contentsOf(path), QByteArray("sliced"));
            return;
        }
        // A download sent whole afterwards is saved; by then the sliced one would have been too.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        // waitForDone above gives the pool up to 10 s to finish; this then delivers what the
        // workers posted back before the page returns home and a whole download is sent.
        runPending();
        c.onMainLoadStop(kHome);
        send(downloadMessage("after.txt", "data:,after"));
        QTRY_VERIFY(QFile::exists(*m_folders.downloadsDir + QStringLiteral("/after.txt")));
        QVERIFY(!QFile::exists(path));
    }

    // Whatever else a page sends changes nothing and crashes nothing.
    void hostileMessagesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("arguments"); // the handler's argument list, as JSON
        // row adds raw argument lists; text wraps a message as the single text argument the page
        // would send.
        auto row = [](const char *name, const std::string &json) {
            QTest::newRow(name) << QByteArray::fromStdString(json);
        };
        auto text = [&row](const char *name, const std::string &message) {
            row(name, nlohmann::json::array({message}).dump());
        };
        row("null", "null");
        row("number", "42");
        row("object", R"({"0":"tamsu-ready"})");
        row("empty list", "[]");
        row("number first", R"([1,"tamsu-ready"])");
        row("null first", R"([null])");
        row("list first", R"([["tamsu-ready"]])");
        row("object first", R"([{"type":"tamsu-download"}])");
        text("unknown text", "hello");
        text("ready with suffix", "tamsu-ready ");
        text("sidebar prefix", "tamsu-sidebar-click-more");
        // An 8 MiB plain text and a 4 MiB message of an unknown type must both be ignored.
        text("huge text", std::string(8 * 1024 * 1024, 'x'));
        text("huge json",
             "{\"type\":\"tamsu-unknown\",\"pad\":\"" + std::string(4 * 1024 * 1024, 'y') + "\"}");
        // Lists nested 200,000 deep, closed and unclosed, must be turned away without a crash.
        text("deep json", "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}");
        text("deep unclosed json", "{\"a\":" + std::string(200000, '['));
        text("broken json", "{\"type\":\"tamsu-download\",");
        text("json list", R"([{"type":"tamsu-download","data":"data:,x"}])");
        text("json string", "{\"type\"");
        text("type not text", R"({"type":["tamsu-download"],"data":"data:,x"})");
        text("unknown type", R"({"type":"tamsu-delete-all"})");
        // (Built, not written out: moc reads two slashes in a raw string as a comment.)
        text("images outside collection", imagesMessage({QStringLiteral("https://x/1.png")}).toStdString());
        text("html not text", R"({"type":"tamsu-source","html":{"x":1}})");
        text("data not data", nlohmann::json{{"type", "tamsu-download"},
                                             {"data", "https://example.com/x.exe"},
                                             {"name", "x.exe"}}
                                  .dump());
        text("data not text", R"({"type":"tamsu-download","data":["data:,x"],"name":"x"})");
        text("file data",
             nlohmann::json{{"type", "tamsu-download"}, {"data", "file:///etc/passwd"}, {"name", "passwd"}}
                 .dump());
        // The explicit length of 13 keeps the two NUL characters after "tamsu-ready", so the text
        // is not the ready message.
        text("nul bytes", std::string("tamsu-ready\0\0", 13));
        text("control characters", "{\"type\":\"tamsu-source\"\x01}");
    }
    void hostileMessagesAreIgnored()
    {
        QFETCH(QByteArray, arguments);
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        m_main->calls.clear();
        QSignalSpy changed(&c, &StudioController::changed);
        // The row's JSON is the handler's whole argument list, so rows that are not lists reach
        // the handler as they are.
        const nlohmann::json parsed = nlohmann::json::parse(arguments.toStdString());
        QVERIFY(m_main->callHandler(QStringLiteral("tamsu"), parsed).is_null());
        m_clock->advance(1s);
        runPending();
        QCOMPARE(changed.count(), 0);
        QVERIFY(c.splashVisible());
        QVERIFY(m_main->calls.isEmpty());
        QVERIFY(!QFile::exists(diagDir() + QStringLiteral("/app-source.html")));
        // The downloads folder may not exist at all; if it does, nothing was saved in it.
        QVERIFY(!QDir(*m_folders.downloadsDir).exists() || QDir(*m_folders.downloadsDir).isEmpty());
        // The panel's handler takes keys only.
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        QVERIFY(m_panel->callHandler(QStringLiteral("tamsu"), parsed).is_null());
    }

    // The panel's page may only send keys: ready, sidebar, source and sign-in messages from it
    // change nothing, while esc closes the panel.
    void panelAcceptsOnlyKeys()
    {
        StudioController &c = started();
        becomeReady(c);
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        QSignalSpy changed(&c, &StudioController::changed);
        for (const char *message :
             {"tamsu-ready", "tamsu-sidebar-click", R"({"type":"tamsu-source","html":"x"})",
              "tamsu-signin:https://accounts.google.com/x"})
            m_panel->callHandler(QStringLiteral("tamsu"), args(QString::fromUtf8(message)));
        m_clock->advance(1s);
        runPending();
        QCOMPARE(changed.count(), 0);
        QVERIFY(c.panelOpen());
        m_panel->callHandler(QStringLiteral("tamsu"), args(QStringLiteral("tamsu-key:esc")));
        runPending();
        QVERIFY(!c.panelOpen());
    }

    // ---- page images ----

    // A collection takes what the page sends only when it is nested no deeper than a small
    // bound: a value nested 100,000 deep would exhaust the stack when copied.
    void deepImagesAreRefused_data()
    {
        // A depth of 1 is a plain item; the rows place the bound between 20 and 40.
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("kept");
        QTest::newRow("shallow") << 1 << 1;
        QTest::newRow("deep within the bound") << 20 << 1;
        QTest::newRow("past the bound") << 40 << 0;
        QTest::newRow("100000 deep") << 100000 << 0;
    }
    void deepImagesAreRefused()
    {
        QFETCH(int, depth);
        QFETCH(int, kept);
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        auto images = tamsu::test::captureResult(c.collectPageImages());
        const QString item = QString(depth - 1, u'[') + QStringLiteral("{\"src\":\"https://a/1.png\"}") +
                             QString(depth - 1, u']');
        send(QStringLiteral("{\"type\":\"tamsu-images\",\"items\":[") + item + QStringLiteral("]}"));
        // 1800 ms is when the collection ends, as collectPageImages shows.
        m_clock->advance(1800ms);
        QVERIFY(images->has_value());
        QCOMPARE(int((*images)->size()), kept);
    }

    // A collection posts one 'tamsu-host' event asking for images, gathers every answer for 1800
    // ms and resolves with the items in arrival order; changed fires when it starts and when it
    // ends.
    void collectPageImages()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        QSignalSpy changed(&c, &StudioController::changed);
        auto images = tamsu::test::captureResult(c.collectPageImages());
        QVERIFY(c.collectingImages());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(
            m_main->evaluatedScripts,
            QStringList{QStringLiteral(
                "window.dispatchEvent(new MessageEvent('tamsu-host', {data: \"tamsu-collect-images\"}));")});

        send(
            imagesMessage({QStringLiteral("https://a/1.png"), QStringLiteral("data:image/png;base64,AA==")}));
        // A second collection meanwhile yields nothing at once and posts nothing.
        auto second = tamsu::test::captureResult(c.collectPageImages());
        QVERIFY(second->has_value());
        QVERIFY((*second)->empty());
        QCOMPARE(m_main->evaluatedScripts.size(), 1);

        // An items value that is not a list is skipped without ending the collection.
        send(QStringLiteral(R"({"type":"tamsu-images","items":"not a list"})"));
        send(imagesMessage({QStringLiteral("https://a/2.png")}));
        m_clock->advance(1799ms);
        QVERIFY(!images->has_value());
        m_clock->advance(1ms);
        QVERIFY(images->has_value());
        QVERIFY(!c.collectingImages());
        QCOMPARE(changed.count(), 2);
        const std::vector<nlohmann::json> &items = **images;
        QCOMPARE(items.size(), std::size_t(3));
        QCOMPARE(srcOf(items[0]), QStringLiteral("https://a/1.png"));
        QCOMPARE(srcOf(items[1]), QStringLiteral("data:image/png;base64,AA=="));
        QCOMPARE(srcOf(items[2]), QStringLiteral("https://a/2.png"));

        // Late answers are ignored.
        send(imagesMessage({QStringLiteral("https://a/3.png")}));
        QCOMPARE((*images)->size(), std::size_t(3));
    }

    // Without a main view nothing can be posted, yet the collection still lasts the full 1800 ms
    // and resolves empty.
    void collectWithoutMainViewStillWaits()
    {
        StudioController &c = make();
        auto images = tamsu::test::captureResult(c.collectPageImages());
        m_clock->advance(1799ms);
        QVERIFY(!images->has_value());
        m_clock->advance(1ms);
        QVERIFY(images->has_value());
        QVERIFY((*images)->empty());
    }

    // A failed post of the request neither ends the collection early nor stops answers from being
    // kept.
    void collectIgnoresFailedPost()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        m_main->queueScriptResult({false, {}, QStringLiteral("page gone")});
        auto images = tamsu::test::captureResult(c.collectPageImages());
        send(imagesMessage({QStringLiteral("https://a/1.png")}));
        m_clock->advance(1800ms);
        QVERIFY(images->has_value());
        QCOMPARE((*images)->size(), std::size_t(1));
        QVERIFY(!c.collectingImages());
    }

    // ---- shortcuts ----

    void readyCheckEndsWithTheController()
    {
        // The ready message leaves a 500 ms timer on the clock; destroying the controller must
        // remove it.
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        send(QStringLiteral("tamsu-ready"));
        QVERIFY(m_clock->pendingTimers() > 0);
        m_controller.reset();
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    // The quiet time is kept per shortcut name, not per source: the main view's F5 100 ms after
    // the menu's is dropped, while Home still runs.
    void debounceIsPerName()
    {
        StudioController &c = started();
        becomeReady(c);
        m_main->calls.clear();
        c.handleShortcut(QStringLiteral("f5"), KeySource::native);
        m_clock->advance(100ms);
        c.handleShortcut(QStringLiteral("f5"), KeySource::main);
        c.handleShortcut(QStringLiteral("home"), KeySource::native);
        runPending();
        QCOMPARE(m_main->calls, (QStringList{QStringLiteral("reload"), QStringLiteral("load ") + kHome}));
    }

    void rejectedRepeatDoesNotExtendQuietTime()
    {
        StudioController &c = started();
        // Presses at 0, 200, 300, 549 and 550 ms run at 0, 300 and 550 ms.
        FakeClock &clock = *m_clock;
        // Times are measured from this origin so each advance lands exactly on the press time.
        const auto origin = clock.now();
        auto pressAt = [&](std::chrono::milliseconds at) {
            clock.advance(origin + at - clock.now());
            c.handleShortcut(QStringLiteral("f11"), KeySource::native);
            runPending();
        };
        for (auto at : {0ms, 200ms, 300ms, 549ms, 550ms})
            pressAt(at);
        // A 250 ms quiet time counted from the last accepted press gives this: 200 falls inside
        // 0's window, 300 is 300 after 0, 549 is 249 after 300 and 550 is 250 after it.
        QTRY_COMPARE(m_window.toggles, 3);
        QVERIFY(m_window.fullScreen); // on, off, on
    }

    // Which view F5 reloads follows the panel focus: a key from the panel's page focuses it, a key
    // from the main page clears it, and a native F5 uses whatever focus is current. The 300 ms
    // waits clear each name's quiet time.
    void f5FollowsPanelFocus()
    {
        StudioController &c = started();
        becomeReady(c);
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        m_main->calls.clear();
        m_panel->calls.clear();

        // From the panel's page: the panel reloads.
        m_panel->callHandler(QStringLiteral("tamsu"), args(QStringLiteral("tamsu-key:f5")));
        QVERIFY(c.panelFocused());
        runPending();
        QCOMPARE(m_panel->calls, QStringList{QStringLiteral("reload")});
        QVERIFY(m_main->calls.isEmpty());

        // The menu's Reload keeps the focus where it is: the panel again.
        m_clock->advance(300ms);
        c.handleShortcut(QStringLiteral("f5"), KeySource::native);
        runPending();
        QCOMPARE(m_panel->calls.size(), 2);

        // From the main page: the studio page reloads behind a fresh splash.
        m_clock->advance(300ms);
        send(QStringLiteral("tamsu-key:f5"));
        QVERIFY(!c.panelFocused());
        runPending();
        QCOMPARE(m_panel->calls.size(), 2);
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("reload")});
        QVERIFY(c.splashVisible());
    }

    void focusIsTakenAtAcceptance()
    {
        // The target view is chosen when handleShortcut accepts the key, not when the posted task
        // runs.
        StudioController &c = started();
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        m_panel->calls.clear();
        c.setPanelFocused(true);
        c.handleShortcut(QStringLiteral("f5"), KeySource::native);
        c.setPanelFocused(false); // after acceptance: too late to matter
        runPending();
        QCOMPARE(m_panel->calls, QStringList{QStringLiteral("reload")});
    }

    // While inactive only F11 runs; Esc, F5 and Home leave the panel, the main view and the splash
    // as they were.
    void inactiveStudioIgnoresAllButF11()
    {
        StudioController &c = started();
        becomeReady(c);
        c.openPanel(QStringLiteral("https://example.com/"));
        c.setActive(false);
        m_main->calls.clear();
        for (const char *name : {"esc", "f5", "home", "f11"})
            c.handleShortcut(QString::fromUtf8(name), KeySource::native);
        runPending();
        QTRY_COMPARE(m_window.toggles, 1);
        QVERIFY(m_window.fullScreen);
        QVERIFY(m_main->calls.isEmpty());
        QVERIFY(c.panelOpen());
        QVERIFY(!c.splashVisible());

        // Active again: shortcuts work at once.
        c.setActive(true);
        m_clock->advance(250ms);
        c.handleShortcut(QStringLiteral("esc"), KeySource::native);
        runPending();
        QVERIFY(!c.panelOpen());
    }

    // Esc with no panel and an unknown name are accepted and dropped without emitting changed.
    void escWithPanelClosedDoesNothing()
    {
        StudioController &c = started();
        becomeReady(c);
        QSignalSpy changed(&c, &StudioController::changed);
        c.handleShortcut(QStringLiteral("esc"), KeySource::native);
        c.handleShortcut(QStringLiteral("unknown"), KeySource::native);
        runPending();
        QCOMPARE(changed.count(), 0);
    }

    // Only known names enter the quiet-time table: 1000 made-up keys and an empty name leave it
    // holding F5 alone.
    void madeUpNamesAreNotRemembered()
    {
        StudioController &c = started();
        becomeReady(c);
        for (int i = 0; i < 1000; ++i)
            send(QStringLiteral("tamsu-key:made-up-%1").arg(i));
        c.handleShortcut(QString(), KeySource::native);
        c.handleShortcut(QStringLiteral("f5"), KeySource::native);
        runPending();
        QCOMPARE(c.debouncedShortcutNames(), 1);
    }

    // Home closes the panel and loads home behind the splash even when the page is already on
    // Gemini.
    void homeClosesPanelAndLoadsHome()
    {
        StudioController &c = started();
        becomeReady(c);
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onMainHistory(kGemini + QStringLiteral("/app/42"));
        m_main->calls.clear();
        c.handleShortcut(QStringLiteral("home"), KeySource::native);
        runPending();
        QVERIFY(!c.panelOpen());
        QVERIFY(c.splashVisible());
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + kHome});
    }

    // Links the controller to a host channel over an in-process message bus: the host records
    // calls and answers each with an error, which the studio must ignore.
    void nativeMenu()
    {
        using namespace tamsu::engine;
        MessageBus bus;
        setAppMessenger(bus.appSide());
        MethodChannel host(QStringLiteral("tamsu/native"), bus.hostSide());
        QStringList hostCalls;
        host.setMethodCallHandler([&hostCalls](const MethodCall &call, MethodChannel::Reply reply) {
            hostCalls << call.method;
            reply(MethodResponse::error(QStringLiteral("refused"))); // ignored by the studio
        });

        StudioController &c = started();
        becomeReady(c);
        // Becoming ready installs the menu exactly once; the call crosses the bus, hence QTRY.
        QTRY_COMPARE(hostCalls, QStringList{QStringLiteral("installStudioMenu")});

        // The user clicked into the open panel, then chose View > Reload: the panel reloads.
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        c.setPanelFocused(true);
        m_main->calls.clear();
        m_panel->calls.clear();
        // menuReload acts like a native F5 and follows the panel focus.
        auto reload = tamsu::test::captureResult(host.invokeMethod(QStringLiteral("menuReload")));
        QTRY_VERIFY(reload->has_value());
        QVERIFY((**reload).kind == MethodResponse::Kind::success);
        QVERIFY((**reload).result.isNull());
        runPending();
        QCOMPARE(m_panel->calls, QStringList{QStringLiteral("reload")});

        auto home = tamsu::test::captureResult(host.invokeMethod(QStringLiteral("menuHome")));
        QTRY_VERIFY(home->has_value());
        runPending();
        QVERIFY(!c.panelOpen());
        QCOMPARE(m_main->calls, QStringList{QStringLiteral("load ") + kHome});

        // Anything else is answered with null too, not with "not implemented".
        auto other = tamsu::test::captureResult(host.invokeMethod(QStringLiteral("menuSomethingElse"), 5));
        QTRY_VERIFY(other->has_value());
        QVERIFY((**other).kind == MethodResponse::Kind::success);
        QVERIFY((**other).result.isNull());

        // The handler outlives its controller: menu calls still get their null answer.
        c.dispose();
        m_controller.reset();
        auto late = tamsu::test::captureResult(host.invokeMethod(QStringLiteral("menuReload")));
        QTRY_VERIFY(late->has_value());
        QVERIFY((**late).kind == MethodResponse::Kind::success);
        // Removing the app messenger before the bus goes away keeps later tests from reaching it.
        setAppMessenger(nullptr);
    }

    // isFullScreen throws, and toggleFullScreen still finishes without calling setFullScreen.
    void fullScreenFailureIsIgnored()
    {
        StudioController &c = started();
        m_window.failing = true;
        auto done = tamsu::test::captureDone(c.toggleFullScreen());
        QTRY_VERIFY(*done);
        QCOMPARE(m_window.toggles, 0);
    }

    // ---- side panel ----

    void openPanelRefusesNonWebAddresses_data()
    {
        // Addresses in other schemes, or https written in upper case, make openPanel return false
        // and emit nothing.
        QTest::addColumn<QString>("url");
        QTest::newRow("mailto") << QStringLiteral("mailto:a@b.c");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("upper case scheme") << QStringLiteral("HTTPS://example.com/");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
    }
    void openPanelRefusesNonWebAddresses()
    {
        QFETCH(QString, url);
        StudioController &c = started();
        QSignalSpy changed(&c, &StudioController::changed);
        QVERIFY(!c.openPanel(url));
        QVERIFY(!c.panelCreated());
        QVERIFY(!c.panelOpen());
        QCOMPARE(changed.count(), 0);
    }

    // The first open creates the panel with its initial address; a second one before the view
    // exists is kept as pending and loaded once onPanelCreated hands the view over.
    void twoOpensBeforePanelExists()
    {
        StudioController &c = started();
        QVERIFY(c.openPanel(QStringLiteral("https://one.example/")));
        QVERIFY(c.panelCreated());
        QVERIFY(c.panelOpen());
        QCOMPARE(c.panelInitialUrl(), QStringLiteral("https://one.example/"));
        QVERIFY(c.openPanel(QStringLiteral("https://two.example/")));
        QCOMPARE(c.panelPendingUrl(), QStringLiteral("https://two.example/"));
        QCOMPARE(c.panelInitialUrl(), QStringLiteral("https://one.example/"));
        c.onPanelCreated(m_panel.get());
        QCOMPARE(m_panel->calls, QStringList{QStringLiteral("load https://two.example/")});
        QVERIFY(!c.panelPendingUrl());
        QVERIFY(m_panel->hasHandler(QStringLiteral("tamsu")));
        QCOMPARE(logLines().filter(QStringLiteral("panel open ")),
                 (QStringList{QStringLiteral("panel open https://one.example/"),
                              QStringLiteral("panel open https://two.example/")}));
    }

    // A pending address equal to the initial one is not loaded again.
    void pendingEqualToInitialIsNotLoaded()
    {
        StudioController &c = started();
        c.openPanel(QStringLiteral("https://one.example/"));
        c.openPanel(QStringLiteral("https://one.example/"));
        c.onPanelCreated(m_panel.get());
        QVERIFY(m_panel->calls.isEmpty());
    }

    // Reopening a hidden panel loads the new address only when siteOf differs; the two co.uk shops
    // count as one site because siteOf gives "co.uk" for both.
    void reopenNavigatesOnlyToAnotherSite_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("navigates");
        QTest::newRow("same page") << "https://example.com/a"
                                   << "https://example.com/a" << false;
        QTest::newRow("other page") << "https://example.com/a"
                                    << "https://example.com/b" << false;
        QTest::newRow("sub-domain") << "https://www.example.com/"
                                    << "https://docs.example.com/x" << false;
        QTest::newRow("shared suffix") << "https://shop-one.co.uk/"
                                       << "https://shop-two.co.uk/" << false;
        QTest::newRow("other site") << "https://example.com/"
                                    << "https://example.org/" << true;
    }
    void reopenNavigatesOnlyToAnotherSite()
    {
        QFETCH(QString, shown);
        QFETCH(QString, opened);
        QFETCH(bool, navigates);
        StudioController &c = started();
        c.openPanel(shown);
        c.onPanelCreated(m_panel.get());
        // The fake's address becomes the shown page that the reopened address is compared with.
        m_panel->setUrl(QUrl(shown));
        c.hidePanel();
        m_panel->calls.clear();
        QVERIFY(c.openPanel(opened));
        QVERIFY(c.panelOpen());
        QStringList expected;
        if (navigates)
            expected << QStringLiteral("load ") + opened;
        // Every reopen resumes the media that hiding suspended; the load, when there is one, comes
        // first.
        expected << QStringLiteral("suspendMedia false");
        QTRY_COMPARE(m_panel->calls, expected);
    }

    // Hiding clears the focus, then suspends and pauses the panel's media; a second hide finds it
    // closed and does nothing.
    void hidePanelSuspendsMediaOnce()
    {
        StudioController &c = started();
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        c.setPanelFocused(true);
        QVERIFY(c.panelFocused());
        QSignalSpy changed(&c, &StudioController::changed);
        c.hidePanel();
        QVERIFY(!c.panelOpen());
        QVERIFY(!c.panelFocused());
        QTRY_COMPARE(m_panel->calls,
                     (QStringList{QStringLiteral("suspendMedia true"), QStringLiteral("pauseMedia")}));
        c.hidePanel();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(logLines().count(QStringLiteral("panel hide")), 1);
        QCOMPARE(m_panel->calls.size(), 2);
    }

    // Failing media calls are ignored: both still happen and the panel reopens.
    void mediaFailuresAreIgnored()
    {
        StudioController &c = started();
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        m_panel->mediaResult = tamsu::WebCallResult::failure(QStringLiteral("no"));
        c.hidePanel();
        QTRY_COMPARE(m_panel->calls.size(), 2);
        QVERIFY(c.openPanel(QStringLiteral("https://example.com/")));
    }

    // Focus can only be set while the panel is open and emits no change; a key from a closed panel
    // does not turn it on.
    void focusOnlyWhileOpen()
    {
        StudioController &c = started();
        c.setPanelFocused(true);
        QVERIFY(!c.panelFocused());
        c.openPanel(QStringLiteral("https://example.com/"));
        QSignalSpy changed(&c, &StudioController::changed);
        c.setPanelFocused(true);
        QVERIFY(c.panelFocused());
        QCOMPARE(changed.count(), 0);
        // A key from the panel while it is closed leaves the focus off.
        c.hidePanel();
        c.handleShortcut(QStringLiteral("x"), KeySource::panel);
        QVERIFY(!c.panelFocused());
    }

    // Back, forward and reload return false before the panel's view exists. onPanelState with a
    // title stores it, without one keeps the last title, and with an empty one clears it; each
    // call emits changed.
    void panelStateAndNavigation()
    {
        StudioController &c = started();
        QVERIFY(!c.panelBack());
        QVERIFY(!c.panelForward());
        QVERIFY(!c.panelReload());
        c.openPanel(QStringLiteral("https://example.com/"));
        QSignalSpy changed(&c, &StudioController::changed);
        c.onPanelState(QStringLiteral("Before"));
        QCOMPARE(c.panelTitle(), QStringLiteral("Before"));
        QCOMPARE(changed.count(), 1);

        c.onPanelCreated(m_panel.get());
        m_panel->setCanGoBack(true);
        c.onPanelState();
        QVERIFY(c.panelCanGoBack());
        QCOMPARE(c.panelTitle(), QStringLiteral("Before"));
        c.onPanelState(QString());
        QCOMPARE(c.panelTitle(), QString());
        QCOMPARE(changed.count(), 3);

        QVERIFY(c.panelBack());
        QVERIFY(c.panelForward());
        QVERIFY(c.panelReload());
        QCOMPARE(m_panel->calls,
                 (QStringList{QStringLiteral("back"), QStringLiteral("forward"), QStringLiteral("reload")}));
    }

    // A lost panel renderer is logged even before the panel exists, but only reloads once a view
    // is there.
    void panelRendererGone()
    {
        StudioController &c = started();
        c.onPanelRendererGone();
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        c.onPanelRendererGone();
        QCOMPARE(m_panel->calls, QStringList{QStringLiteral("reload")});
        QCOMPARE(logLines().count(QStringLiteral("panel renderer gone")), 2);
    }

    // ---- new windows and sinks ----

    void mainNewWindow_data()
    {
        // Main-view new windows: sign-in popups go to the popup handler, web addresses to the
        // panel, mailto and tel to the system opener, other schemes nowhere; every non-popup case
        // ends as a sink window, and each request is logged.
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<bool>("popup");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QStringList>("opened");
        const QStringList none;
        QTest::newRow("no address") << std::optional<QString>() << true << false << none;
        QTest::newRow("about:blank") << std::optional<QString>(QStringLiteral("about:blank")) << true << false
                                     << none;
        QTest::newRow("accounts") << std::optional<QString>(QStringLiteral("https://") + kAccounts + u'/')
                                  << true << false << none;
        QTest::newRow("web") << std::optional<QString>(QStringLiteral("https://example.com/")) << false
                             << true << none;
        QTest::newRow("mailto") << std::optional<QString>(QStringLiteral("mailto:a@b.c")) << false << false
                                << QStringList{QStringLiteral("mailto:a@b.c")};
        QTest::newRow("tel") << std::optional<QString>(QStringLiteral("tel:+911234")) << false << false
                             << QStringList{QStringLiteral("tel:+911234")};
        QTest::newRow("file") << std::optional<QString>(QStringLiteral("file:///etc/passwd")) << false
                              << false << none;
        QTest::newRow("smb") << std::optional<QString>(QStringLiteral("smb://server/share")) << false << false
                             << none;
        QTest::newRow("launcher") << std::optional<QString>(QStringLiteral("vscode://file/x")) << false
                                  << false << none;
    }
    void mainNewWindow()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(bool, popup);
        QFETCH(bool, panel);
        QFETCH(QStringList, opened);
        StudioController &c = started();
        QList<PopupRequest> popups;
        c.setPopupHandler([&popups](const PopupRequest &request) { popups << request; });
        // Window 7 with a requested size of 300 by 400; an absent address stays absent rather than
        // becoming an empty URL.
        CreateWindowRequest request{7, url ? std::optional<QUrl>(QUrl(*url)) : std::nullopt, QSize(300, 400)};
        // The request counts as handled in every row.
        QVERIFY(c.onMainCreateWindow(request));
        QCOMPARE(popups.size(), popup ? 1 : 0);
        if (popup) {
            QCOMPARE(popups[0].action.windowId, 7);
            QCOMPARE(popups[0].action.requestedSize, QSize(300, 400));
            QVERIFY(c.sinkWindowIds().isEmpty());
        } else {
            QCOMPARE(c.sinkWindowIds(), QList<int>{7});
        }
        QCOMPARE(c.panelOpen(), panel);
        QCOMPARE(m_opener.opened, opened);
        QCOMPARE(logLines().filter(QStringLiteral("main new window")),
                 QStringList{QStringLiteral("main new window ") + (url ? QUrl(*url).toString() : "null")});
    }

    // Without a popup handler, popups from either view are dropped: no change and no sink window.
    void popupWithoutHandlerIsDropped()
    {
        StudioController &c = started();
        QSignalSpy changed(&c, &StudioController::changed);
        QVERIFY(c.onMainCreateWindow({3, QUrl(QStringLiteral("about:blank")), {}}));
        QVERIFY(c.onPanelCreateWindow({4, std::nullopt, {}}));
        QCOMPARE(changed.count(), 0);
        QVERIFY(c.sinkWindowIds().isEmpty());
    }

    // Panel new windows always become sinks and never reach the system opener; web and mailto
    // addresses load in the panel once its view exists, file and launcher ones do not.
    void panelNewWindow_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("web") << QStringLiteral("https://example.org/x") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@b.c") << true;
        QTest::newRow("file") << QStringLiteral("file:///home/u/Downloads/page.html") << false;
        QTest::newRow("launcher") << QStringLiteral("vscode://file/x") << false;
    }
    void panelNewWindow()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        StudioController &c = started();
        // Before the panel's controller exists only the sink is listed.
        c.openPanel(QStringLiteral("https://example.com/"));
        QVERIFY(c.onPanelCreateWindow({1, QUrl(url), {}}));
        c.onPanelCreated(m_panel.get());
        QVERIFY(m_panel->calls.isEmpty());
        QVERIFY(c.onPanelCreateWindow({2, QUrl(url), {}}));
        QCOMPARE(c.sinkWindowIds(), (QList<int>{1, 2}));
        QCOMPARE(m_panel->calls, loads ? QStringList{QStringLiteral("load ") + url} : QStringList());
        QVERIFY(m_opener.opened.isEmpty());
        QVERIFY(logLines().filter(QStringLiteral("main new window")).isEmpty());
    }

    // Each sink appends and emits, even for a repeated id; releasing 5 removes its first entry,
    // leaving 6, 5, and the two releases add one change between them.
    void sinkWindows()
    {
        StudioController &c = started();
        QSignalSpy changed(&c, &StudioController::changed);
        c.sinkWindow(5);
        c.sinkWindow(6);
        c.sinkWindow(5);
        QCOMPARE(changed.count(), 3);
        c.releaseSinkWindow(5);
        QCOMPARE(c.sinkWindowIds(), (QList<int>{6, 5}));
        c.releaseSinkWindow(9);
        QCOMPARE(changed.count(), 4);
    }

    // ---- "Send to phone" ----

    void relayTokenAndPreparing()
    {
        {
            // With no token getter, relayToken yields an empty optional.
            StudioController &c = make();
            auto token = tamsu::test::captureResult(c.relayToken());
            QTRY_VERIFY(token->has_value());
            QVERIFY(!**token);
        }
        StudioController &c = make(QStringLiteral("secret"));
        auto token = tamsu::test::captureResult(c.relayToken());
        QTRY_VERIFY(token->has_value());
        QCOMPARE(**token, QStringLiteral("secret"));

        QSignalSpy changed(&c, &StudioController::changed);
        // Setting the flag to its current value emits nothing: only the change from false to true
        // counts.
        c.setPreparingSendToPhone(false);
        c.setPreparingSendToPhone(true);
        c.setPreparingSendToPhone(true);
        QVERIFY(c.preparingSendToPhone());
        QCOMPARE(changed.count(), 1);
    }

    // ---- disposal ----

    void disposeLetsPendingWorkRunQuietly()
    {
        // Pending work of every kind is started before dispose; afterwards timers and posted tasks
        // may still fire but must not touch the views or emit changed.
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        c.openPanel(QStringLiteral("https://example.com/"));
        c.onPanelCreated(m_panel.get());
        send(QStringLiteral("tamsu-ready"));                             // 500 ms check pending
        auto images = tamsu::test::captureResult(c.collectPageImages()); // collection pending
        c.handleShortcut(QStringLiteral("f5"), KeySource::native);       // shortcut pending
        QSignalSpy changed(&c, &StudioController::changed);
        m_main->calls.clear();
        m_panel->calls.clear();

        c.dispose();
        QVERIFY(c.disposed());
        QVERIFY(!c.watchdogRunning());
        runPending();
        // The collection still resolves within its 1800 ms after dispose.
        m_clock->advance(2s);
        QVERIFY(images->has_value());
        m_clock->advance(200s);
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_main->calls.isEmpty());
        QVERIFY(m_panel->calls.isEmpty());
        QCOMPARE(c.stuckCount(), 0);
    }

    // A pending shortcut, ready check and collection outlive the destroyed controller; their later
    // firing touches nothing, and the collection resolves empty.
    void destroyedControllerLeavesTimersHarmless()
    {
        StudioController &c = started();
        c.onMainLoadStop(kHome);
        send(QStringLiteral("tamsu-ready"));
        auto images = tamsu::test::captureResult(c.collectPageImages());
        c.handleShortcut(QStringLiteral("home"), KeySource::native);
        c.dispose();
        m_controller.reset();
        runPending();
        m_clock->advance(60s);
        QVERIFY(images->has_value());
        QVERIFY((*images)->empty());
    }
};

// QTEST_GUILESS_MAIN runs the suite under a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestStudioController)
#include "tst_studio_controller.moc"
