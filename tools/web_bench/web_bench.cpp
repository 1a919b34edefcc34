// web_bench latency [messages]   median time from the page's send to the handler's start
// web_bench memory [rounds]      memory added by a 2nd and 3rd view: layer vs bare program
//
// Runs headless (offscreen, no GPU, no sandbox) unless the environment says otherwise.
#include "bench_common/bench_util.h"
#include "platform/web/web_profile.h"
#include "platform/web/web_view.h"
#include "support/page_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tamsu;

namespace {

// Polls the condition every 5 ms through QTest::qWait, which keeps processing events, so signals
// and callbacks can set what the condition reads; false once timeoutMs has passed with the
// condition still unmet.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(timeoutMs))
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Takes the value at the truncated rank, with no interpolation: with 10 values and p = 0.9 the
// position is 8.1, so the ninth smallest is returned. It needs at least one value.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    return values.at(index);
}

double epochMs()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

const QByteArray kPage = "<html><head><title>bench</title></head><body style='font:16px sans-serif'>"
                         "<h1>Web view benchmark</h1><p>A small page with a little text.</p></body></html>";

// Returns 0 after printing, 2 when the page server does not start, or the event loop's status (5
// on the time-out).
int latency(int messages)
{
    QTemporaryDir storage;
    WebProfile::setStoragePath(storage.path());
    test::PageServer server;
    if (!server.start())
        return 2;
    server.setPage(QStringLiteral("/"), kPage);

    // Event-driven, under the application's own event loop, as the application runs.
    constexpr int kWarmUp = 50;
    std::vector<double> delays;
    std::unique_ptr<WebView> view;
    WebViewCallbacks callbacks;
    // The handlers are added and the page requested as soon as the controller exists, so both
    // handlers are in place before the page's script can call them.
    callbacks.onCreated = [&](WebViewController *controller) {
        controller->addJavaScriptHandler(QStringLiteral("ping"), [&](const nlohmann::json &arguments) {
            const double arrived = epochMs();
            // The page sends its own epoch time as the first argument; the delay is arrival minus
            // send.
            delays.push_back(arrived - arguments.at(0).get<double>());
            return nlohmann::json(nullptr);
        });
        controller->addJavaScriptHandler(QStringLiteral("done"), [](const nlohmann::json &) {
            QCoreApplication::quit();
            return nlohmann::json(nullptr);
        });
        controller->loadUrl(server.httpUrl(QStringLiteral("/")));
    };
    // One message at a time, each sent once the previous one was answered.
    callbacks.onLoadStop = [&](const QUrl &) {
        const QString script =
            QStringLiteral("(async function () {"
                           "  for (var i = 0; i < %1; i++)"
                           "    await tamsuBridge.callHandler('ping', performance.timeOrigin + "
                           "performance.now());"
                           "  tamsuBridge.callHandler('done');"
                           "})();");
        // The warm-up messages go out first, in the same loop, and are dropped from the figures
        // afterwards.
        view->page()->runJavaScript(script.arg(messages + kWarmUp));
    };
    view = std::make_unique<WebView>(WebViewOptions{}, callbacks);
    view->resize(800, 600);
    view->show();
    // If "done" never arrives, the loop ends after 120 s with status 5, which latency returns
    // instead of printing.
    QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(5); });
    if (const int status = QCoreApplication::exec(); status != 0)
        return status;
    // Only reached when "done" quit the loop, after every ping was awaited, so at least kWarmUp
    // delays are there.
    delays.erase(delays.begin(), delays.begin() + kWarmUp);
    std::printf("bridge latency over %d messages: median %.3f ms, p90 %.3f ms, max %.3f ms\n",
                static_cast<int>(delays.size()), percentile(delays, 0.5), percentile(delays, 0.9),
                *std::max_element(delays.begin(), delays.end()));
    return 0;
}

// Proportional set size of this process and all its descendants, in kB.
qint64 treePssKb()
{
    // Maps each parent pid to its children. In /proc/<pid>/stat the text is cut after the last ')'
    // because the command name in parentheses may contain spaces; what follows is the state and
    // then the parent pid, hence field 1.
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    qint64 total = 0;
    // Walks the tree breadth-first from this process; processes that ended or cannot be read are
    // skipped but their children are still visited.
    QList<qint64> pending{QCoreApplication::applicationPid()};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        pending += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

// One measuring run in this process: one view, then two more; prints the PSS added by the
// second and third view.
int memoryRun(bool bare)
{
    QTemporaryDir storage;
    WebProfile::setStoragePath(storage.path());
    test::PageServer server;
    if (!server.start())
        return 2;
    for (int i = 0; i < 3; ++i)
        server.setPage(QStringLiteral("/%1").arg(i), kPage);

    std::vector<std::unique_ptr<QWebEngineView>> views;
    // Loads page /index in a new view and waits up to 20 s for loadFinished. The view is kept even
    // when the wait fails, so it stays alive until the run ends.
    const auto addView = [&](int index) {
        std::unique_ptr<QWebEngineView> view;
        if (bare)
            view = std::make_unique<QWebEngineView>();
        else
            view = std::make_unique<WebView>(WebViewOptions{}, WebViewCallbacks{});
        view->resize(800, 600);
        view->show();
        bool loaded = false;
        QObject::connect(view.get(), &QWebEngineView::loadFinished, view.get(),
                         [&loaded](bool) { loaded = true; });
        view->load(server.httpUrl(QStringLiteral("/%1").arg(index)));
        const bool ok = waitUntil([&] { return loaded; }, 20000);
        views.push_back(std::move(view));
        return ok;
    };
    // Three seconds of event processing before each reading, so the memory figures are not taken
    // in the middle of the views' start-up.
    const auto settle = [] { QTest::qWait(3000); };
    if (!addView(0))
        return 3;
    settle();
    const qint64 one = treePssKb();
    if (!addView(1) || !addView(2))
        return 3;
    settle();
    const qint64 three = treePssKb();
    // Two numbers separated by a space, the PSS in kB with one view and with three; memory()
    // parses this line.
    std::printf("%lld %lld\n", static_cast<long long>(one), static_cast<long long>(three));
    return 0;
}

// Each round starts this program twice in child processes, with the layer's web view and then with
// a bare QWebEngineView, so no reading inherits the other's processes or memory; added[0] holds
// the layer's results, added[1] the bare ones.
int memory(int rounds)
{
    std::vector<double> added[2];
    for (int round = 0; round < rounds; ++round) {
        for (int bare = 0; bare < 2; ++bare) {
            QProcess run;
            run.start(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("memory-run"), bare ? QStringLiteral("bare") : QStringLiteral("layer")});
            if (!run.waitForFinished(120000) || run.exitCode() != 0) {
                std::fprintf(stderr, "a measuring run failed: %s\n", run.readAllStandardError().constData());
                return 2;
            }
            const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split(' ');
            // For output "512000 614400" the added memory is (614400 - 512000) / 1024 = 100 MB.
            added[bare].push_back((figures.at(1).toDouble() - figures.at(0).toDouble()) / 1024.0);
        }
    }
    // With the default 3 rounds the truncated rank is 1, the middle value.
    const double layer = percentile(added[0], 0.5);
    const double bare = percentile(added[1], 0.5);
    std::printf("memory added by a 2nd and 3rd view (median of %d runs, PSS of the process tree):\n"
                "  shared profile web views: %.1f MB\n  bare QWebEngineView:      %.1f MB\n  ratio: %.2f\n",
                rounds, layer, bare, layer / bare);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useHeadlessWebEngineDefaults();
    // Turns off the web engine context's debug messages and the page's console messages.
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false;js=false");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // "memory-run" is the mode memory() starts in its child processes; without a count, latency
    // sends 500 messages and memory runs 3 rounds.
    const QString mode = arguments.value(1);
    if (mode == QStringLiteral("latency"))
        return latency(arguments.value(2, QStringLiteral("500")).toInt());
    if (mode == QStringLiteral("memory"))
        return memory(arguments.value(2, QStringLiteral("3")).toInt());
    if (mode == QStringLiteral("memory-run"))
        return memoryRun(arguments.value(2) == QStringLiteral("bare"));
    std::fprintf(stderr, "usage: web_bench latency [messages] | memory [rounds]\n");
    return 1;
}
