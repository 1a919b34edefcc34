/*
 * Benchmarks downloads made by a served test page inside a real studio controller and web view. It
 * starts a local page server, the controller and a view, and waits until the splash is gone. Then,
 * for each size, it asks the page to build a blob and a data: address once, and for each round and
 * mode it triggers a send and polls the Downloads folder until the file reaches the full size.
 * After that it lets things settle for 500 ms, stops the shared StallMonitor and compares the
 * file's SHA-256 with bytes made in C++ by the same generator as the page. Rows go into a map
 * keyed by size and mode, which is summarised as medians and spreads at the end.
 */
#include "page_road.h"

#include "bench_common/bench_util.h"
#include "config/built_in_settings.h"
#include "platform/debug_log.h"
#include "platform/web/web_profile.h"
#include "studio/app/studio_controller.h"
#include "studio/web/main_webview.h"
#include "support/page_server.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tamsu::bench {

namespace {

using namespace std::chrono_literals;

// In idle mode the watch lasts this long, followed by the same 500 ms settle that downloads get.
constexpr std::chrono::milliseconds kIdleWatch{5000};

// The studio page of the benchmark: ready once its text area is there. benchPrepare makes
// the download's blob and data: address ahead of the measured part (as the page makes a
// picture before the user saves it); benchSend hands it to the application and answers the
// page's clock at that moment. "link" clicks a download link to the data: address and "blob"
// one to the blob, which the studio's page script takes and sends (posted to the program;
// before that, in slices through the web channel); "whole" sends the data: address whole in
// one message through the page bridge, as the page script did before it sliced long messages.
constexpr char kPage[] = R"(<!DOCTYPE html><html><head><title>download bench</title></head><body>
<textarea></textarea>
<script>
function benchBytes(n) {
  var bytes = new Uint8Array(n), x = 2463534242;
  for (var i = 0; i < n; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; bytes[i] = x & 255; }
  return bytes;
}
window.benchPrepare = function (n) {
  window.benchUrl = null;
  window.benchBlob = new Blob([benchBytes(n)]);
  var reader = new FileReader();
  reader.onload = function () { window.benchUrl = reader.result; };
  reader.readAsDataURL(window.benchBlob);
  return true;
};
window.benchSend = function (name, mode) {
  var sentAt = Date.now();
  if (mode === 'whole') {
    window.tamsuBridge.callHandler('tamsu', JSON.stringify({type: 'tamsu-download', data: window.benchUrl, name: name}));
  } else {
    var a = document.createElement('a');
    a.href = mode === 'blob' ? URL.createObjectURL(window.benchBlob) : window.benchUrl;
    a.download = name;
    a.click();
  }
  return sentAt;
};
</script></body></html>)";

// The bytes that benchBytes makes.
QByteArray benchBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // This loop must match the page's benchBytes step for step, or every hash check fails.
    // JavaScript bit operators work on 32-bit integers and >>> is an unsigned shift, so the low
    // byte taken by & 255 equals the one from quint32 here.
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x & 255);
    }
    return bytes;
}

// The condition is tested before any wait, so a condition that already holds returns true at once.
// The timeout is checked only between polls, so the wait can overrun it by about one poll, and a
// zero timeout still allows one pause.
QCoro::Task<bool> waitFor(std::function<bool()> condition, std::chrono::milliseconds timeout,
                          std::chrono::milliseconds poll)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count())
            co_return false;
        auto pause = QCoro::sleepFor(poll);
        co_await pause;
    }
    co_return true;
}

// The script is taken by value, so the coroutine frame keeps it alive until the evaluation is
// awaited.
QCoro::Task<ScriptResult> evaluate(WebViewController *page, QString script)
{
    auto evaluation = page->evaluateJavascript(script);
    co_return co_await evaluation;
}

// The page makes its data: address on its own time; the probe answers a boolean only.
QCoro::Task<bool> waitForAddress(WebViewController *page)
{
    // That is 600 probes with 100 ms between them, about 60 s plus the evaluation time. Only a
    // boolean true answer ends the wait.
    for (int attempt = 0; attempt < 600; ++attempt) {
        auto probe = evaluate(page, QStringLiteral("typeof window.benchUrl === 'string'"));
        const ScriptResult result = co_await probe;
        if (result.value == true)
            co_return true;
        auto pause = QCoro::sleepFor(100ms);
        co_await pause;
    }
    co_return false;
}

// One row of results. messageToSavedMs is 0 for idle and -1 when the page did not answer a number.
struct Measured {
    double stallMs = 0;
    double busyMs = 0;
    double messageToSavedMs = 0;
};

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

QString spread(std::vector<double> values)
{
    // The result is the lowest to the highest value at one decimal, so {3.2, 1.04, 2} gives
    // "1.0-3.2"; an empty list gives "-".
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1-%2").arg(values.front(), 0, 'f', 1).arg(values.back(), 0, 'f', 1);
}

} // namespace

QCoro::Task<int> runPageRoad(PageRoadOptions options)
{
    QTemporaryDir root;
    // Setup failures return 2, kept apart from 1, which means wrong or failed downloads.
    if (!root.isValid())
        co_return 2;
    // This is set ahead of building the controller, so that the run keeps its data and web profile
    // under the temporary root.
    qputenv("TAMSU_DATA_DIR", root.filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("TAMSU_DIAG");
    WebProfile::setStoragePath(root.filePath(QStringLiteral("profile")));
    const QString downloads = root.filePath(QStringLiteral("Downloads"));
    const DownloadsFolder folders(downloads);
    QStringList failures;
    // Unlike the saver road, only lines that start with the download-failure prefix are kept.
    const DebugSink previous = setDebugSink([&failures](const QString &line) {
        if (line.startsWith(QLatin1String("[TAMSU] download failed")))
            failures << line;
    });

    test::PageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the page server did not start (it needs the openssl tool)\n");
        co_return 2;
    }
    const QUrl gemini(QString::fromLatin1(builtin::kGeminiOrigin));
    server.configureWebEngine({gemini.host()});
    server.setPage(QStringLiteral("/app"), QByteArray(kPage));

    // The page is the origin with the path /app, the path kPage is served at.
    QUrl pageUrl = gemini;
    pageUrl.setPath(QStringLiteral("/app"));
    StudioController controller(pageUrl.toString(), nullptr);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    // The view is made only once the controller is ready, and it is reset before the controller is
    // disposed at the end.
    std::unique_ptr<MainWebView> view;
    auto starting = controller.start();
    co_await starting;
    if (!controller.ready()) {
        std::fprintf(stderr, "the studio did not start\n");
        co_return 2;
    }
    view = std::make_unique<MainWebView>(&controller, &window);
    view->setGeometry(window.rect());
    view->show();
    // This polls every 20 ms for up to 60 s until the splash is no longer visible.
    auto readying = waitFor([&controller] { return !controller.splashVisible(); }, 60s, 20ms);
    if (!co_await readying) {
        std::fprintf(stderr, "the studio page never reported ready\n");
        co_return 2;
    }
    WebViewController *page = controller.mainController();

    std::printf("download made by the studio page in the real engine (%s, served from 127.0.0.1), "
                "through the page bridge and the studio controller into the Downloads folder\n",
                qPrintable(pageUrl.toString()));
    std::printf("modes: whole = the data: address sent whole in one message (the road before slicing), "
                "link = a download link to the data: address and blob = one to a blob (the page script's "
                "road), idle = nothing sent for 5 s (the machine's own floor); %d rounds per "
                "size, modes interleaved; machine: %d logical CPUs, "
                "load average %s at the start\n",
                options.rounds, QThread::idealThreadCount(), qPrintable(loadAverage()));
    std::printf("stall: the longest gap between ticks of a 1 ms UI-thread timer, from the page's message "
                "until 500 ms after the file was whole (and when its gap ended); busy: the most processor "
                "time the UI thread spent between two ticks, its own longest step without the time a "
                "loaded machine kept it waiting; message to saved: from the page's clock at the "
                "message to the file being whole\n\n");
    std::printf("%8s %6s %6s %12s %10s %20s %22s %8s\n", "size MB", "round", "mode", "stall (ms)",
                "busy (ms)", "stall at/saved (ms)", "message to saved (ms)", "bytes");

    StallMonitor monitor;
    bool allExact = true;
    std::map<std::pair<int, QString>, std::vector<Measured>> results;
    int serial = 0;
    for (const int sizeMb : options.sizesMb) {
        // For example, 20 MB becomes 20971520 bytes; the expected hash is computed once and shared
        // by every round and mode of that size.
        const qsizetype size = qsizetype(sizeMb) * 1024 * 1024;
        const QByteArray expected = QCryptographicHash::hash(benchBytes(size), QCryptographicHash::Sha256);
        // benchPrepare returns at once while the FileReader builds the address, so the address is
        // awaited separately.
        auto preparing = evaluate(page, QStringLiteral("benchPrepare(%1)").arg(size));
        co_await preparing;
        auto prepared = waitForAddress(page);
        if (!co_await prepared) {
            std::fprintf(stderr, "the page did not make its %d MB address\n", sizeMb);
            co_return 2;
        }
        for (int round = 1; round <= options.rounds; ++round) {
            // Odd rounds use the given order and even rounds the reverse, so with link,blob
            // neither mode always goes first.
            QStringList order = options.modes;
            if (round % 2 == 0)
                std::reverse(order.begin(), order.end());
            for (const QString &mode : order) {
                // The serial runs across all sizes and rounds, so each send gets a fresh name
                // (bench-1.bin, bench-2.bin, …) in the checked folder.
                const QString name = QStringLiteral("bench-%1.bin").arg(++serial);
                const QString path = downloads + u'/' + name;
                QElapsedTimer clock;
                clock.start();
                monitor.start();
                if (mode == QLatin1String("idle")) {
                    // The machine's own floor: nothing sent, the same watching as a download.
                    auto idling = QCoro::sleepFor(kIdleWatch);
                    co_await idling;
                    auto settling = QCoro::sleepFor(500ms);
                    co_await settling;
                    const double stall = monitor.stop();
                    results[{sizeMb, mode}].push_back({stall, monitor.longestBusy(), 0});
                    std::printf("%8d %6d %6s %12.1f %10.1f %11.0f/%-8s %22s %8s\n", sizeMb, round,
                                qPrintable(mode), stall, monitor.longestBusy(), monitor.longestEndedAt(), "-",
                                "-", "-");
                    continue;
                }
                // The name and mode are placed inside single-quoted JavaScript literals.
                auto sending = evaluate(page, QStringLiteral("benchSend('%1', '%2')").arg(name, mode));
                const ScriptResult sent = co_await sending;
                // The file counts as saved only once its size equals the expected size exactly,
                // polled every 2 ms for up to 300 s.
                auto saving = waitFor([&] { return QFileInfo(path).size() == size; }, 300s, 2ms);
                const bool saved = co_await saving;
                // Wall-clock milliseconds, comparable with the page's Date.now() that benchSend
                // returned. savedAfter is measured from just before the send instead.
                const double savedAt = double(QDateTime::currentMSecsSinceEpoch());
                const double savedAfter = double(clock.elapsed());
                // The monitor keeps running for 500 ms after the file is whole, so stalls right
                // after saving are counted too.
                auto settling = QCoro::sleepFor(500ms);
                co_await settling;
                const double stall = monitor.stop();

                QFile file(path);
                const bool exact =
                    saved && file.open(QIODevice::ReadOnly) &&
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) == expected;
                file.close();
                // Each file is removed after its check, so the folder never holds more than one
                // benchmark file at a time.
                QFile::remove(path);
                allExact = allExact && exact;
                const double toSaved = sent.value.is_number() ? savedAt - sent.value.get<double>() : -1;
                // Only saved downloads enter the medians; a missing one shows in its row and,
                // through allExact, in the exit code.
                if (saved)
                    results[{sizeMb, mode}].push_back({stall, monitor.longestBusy(), toSaved});
                std::printf("%8d %6d %6s %12.1f %10.1f %11.0f/%-8.0f %22.0f %8s\n", sizeMb, round,
                            qPrintable(mode), stall, monitor.longestBusy(), monitor.longestEndedAt(),
                            savedAfter, toSaved, exact ? "exact" : (saved ? "WRONG" : "MISSING"));
                std::fflush(stdout);
            }
        }
        // This drops the page's copy of this size's address before the next size is prepared.
        auto clearing = evaluate(page, QStringLiteral("window.benchUrl = null; true"));
        co_await clearing;
    }

    std::printf("\nmedians (spread) per size and mode:\n%8s %6s %22s %22s %26s\n", "size MB", "mode",
                "stall (ms)", "busy (ms)", "message to saved (ms)");
    // The map orders keys by size, then by mode name.
    for (const auto &[key, measured] : results) {
        std::vector<double> stalls;
        std::vector<double> busy;
        std::vector<double> times;
        for (const Measured &m : measured) {
            stalls.push_back(m.stallMs);
            busy.push_back(m.busyMs);
            times.push_back(m.messageToSavedMs);
        }
        std::printf("%8d %6s %8.1f (%11s) %8.1f (%11s) %12.0f (%11s)\n", key.first, qPrintable(key.second),
                    median(stalls), qPrintable(spread(stalls)), median(busy), qPrintable(spread(busy)),
                    median(times), qPrintable(spread(times)));
    }
    std::printf("saved bytes exact: %s; load average %s at the end\n", allExact ? "yes" : "NO",
                qPrintable(loadAverage()));
    for (const QString &line : failures)
        std::printf("%s\n", qPrintable(line));
    setDebugSink(previous);
    view.reset();
    controller.dispose();
    // The result is 0 only when every sent download was exact and no failure line was seen.
    co_return allExact &&failures.isEmpty() ? 0 : 1;
}

} // namespace tamsu::bench
