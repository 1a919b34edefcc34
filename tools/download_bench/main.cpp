// Saves a Base64 image data: address of a given size (20 MB by default) through
// DownloadSaver, several times, while a 1 ms timer on the UI thread measures the longest
// gap between its ticks: that gap is the longest the UI thread was kept from its event
// loop. Prints per run the time until the download was saved, the stall and the
// throughput (decoded megabytes per second). Other roads: see --help.
//
//   download_bench [--size-mb N] [--runs N]
//   download_bench --road reader [--size-kb N] [--chunk-bytes N] [--runs N]
//   download_bench --road http [--size-mb N] [--chunk-bytes N] [--runs N]

#include "bench_common/bench_util.h"
#include "http_road.h"
#include "page_road.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/web/web_graphics.h"
#include "reader_road.h"
#include "studio/web/download_saver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace tamsu;

namespace {

QCoro::Task<int> run(int sizeMb, int runs)
{
    // The check after the loop reads the Downloads folder under this temporary root, the same path
    // given to folders; the whole root is deleted when run returns.
    QTemporaryDir root;
    const bench::DownloadsFolder folders(root.filePath(QStringLiteral("Downloads")));
    QStringList failures;
    // Every debug line, not only download failures, is collected while the saves run, and any
    // collected line makes the result 1. The sink captures the local list by reference, so the
    // previous sink is put back before run returns.
    const DebugSink previous = setDebugSink([&failures](const QString &line) { failures << line; });

    // For the default 20 MB this is 20971520 bytes, filled as 5242880 random 32-bit words; the
    // size is a whole number of MiB, so it always divides by 4.
    QByteArray image(qsizetype(sizeMb) * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20240501);
    generator.fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    // Only the first 8 bytes are overwritten; the rest stays random, so the decoded file has the
    // same size as image.
    image.replace(0, 8, QByteArray::fromHex("89504e470d0a1a0a"));
    // The printed address length includes the 22-character prefix; 20971520 bytes give 4 ×
    // ceil(20971520 / 3) = 27962028 Base64 characters.
    const QString url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(image.toBase64());

    std::printf("saver only: a data: address of %d MB (%lld Base64 characters) already in memory, "
                "through DownloadSaver; leaves out the page, the web channel and the page message "
                "(--road page measures those); %d runs\n",
                sizeMb, static_cast<long long>(url.size()), runs);
    std::printf("%4s %12s %16s %16s %18s\n", "run", "saved (ms)", "UI stall (ms)", "UI busy (ms)",
                "throughput (MB/s)");

    DownloadSaver saver;
    bench::StallMonitor monitor;
    double worstStall = 0;
    double worstBusy = 0;
    double totalMs = 0;
    for (int i = 1; i <= runs; ++i) {
        QElapsedTimer clock;
        // The monitor is started before the clock and stopped only after the save is awaited, so
        // the stall window covers the whole measured save.
        monitor.start();
        clock.start();
        auto saving = saver.fromDataUrl(url, QStringLiteral("bench"));
        co_await saving;
        const double ms = clock.nsecsElapsed() / 1e6;
        const double stall = monitor.stop();
        worstStall = std::max(worstStall, stall);
        worstBusy = std::max(worstBusy, monitor.longestBusy());
        totalMs += ms;
        // Per-run throughput counts decoded megabytes, not Base64 characters: 20 MB saved in 400
        // ms prints 50.0 MB/s.
        std::printf("%4d %12.1f %16.2f %16.2f %18.1f\n", i, ms, stall, monitor.longestBusy(),
                    sizeMb / (ms / 1000.0));
    }
    setDebugSink(previous);

    const QStringList saved = QDir(root.filePath(QStringLiteral("Downloads"))).entryList(QDir::Files);
    // The saves count as whole only if the folder holds exactly runs files and each one has the
    // decoded image's size; a missing or an extra file makes this false.
    bool whole = saved.size() == runs;
    for (const QString &name : saved)
        whole = whole && QFileInfo(root.filePath(QStringLiteral("Downloads/") + name)).size() == image.size();
    // The mean throughput is total megabytes over total seconds, not the mean of the per-run
    // figures: 5 runs of 20 MB in 2000 ms in all give 50.0 MB/s.
    std::printf(
        "saver only, longest UI stall: %.2f ms (busy %.2f ms); mean throughput: %.1f MB/s; files saved "
        "whole: %s\n",
        worstStall, worstBusy, sizeMb * runs / (totalMs / 1000.0), whole ? "yes" : "NO");
    for (const QString &line : failures)
        std::printf("%s\n", qPrintable(line));
    co_return whole &&failures.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // These two calls come before the QApplication is built.
    bench::useHeadlessWebEngineDefaults();
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    tamsu::deferWebGraphics();
    QApplication app(argc, argv);
    // Windows that a road shows and drops then cannot end the event loop; the loop ends only when
    // the measuring task's code reaches app.exit below.
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures data: downloads: the saver alone, or the page's "
                       "road through the real engine."));
    parser.addHelpOption();
    const QCommandLineOption roadOption(
        QStringLiteral("road"),
        QStringLiteral("saver (default), page, http (a link in the studio page to a "
                       "local server, kept by the engine) or reader (the HTTP answer "
                       "reader alone, plain against small chunks)."),
        QStringLiteral("road"), QStringLiteral("saver"));
    const QCommandLineOption sizeOption(QStringLiteral("size-mb"), QStringLiteral("saver: image size in MB."),
                                        QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("saver: number of saves."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
                                         QStringLiteral("page: download sizes in MB, comma-separated."),
                                         QStringLiteral("list"), QStringLiteral("1,20,100"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("page: rounds per size."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption modesOption(
        QStringLiteral("modes"),
        QStringLiteral("page: whole, link (\"sliced\" before links were posted), blob and/or idle (nothing "
                       "sent: the floor), comma-separated."),
        QStringLiteral("list"), QStringLiteral("link,blob"));
    const QCommandLineOption sizeKbOption(QStringLiteral("size-kb"),
                                          QStringLiteral("reader: body size in KiB."), QStringLiteral("N"),
                                          QStringLiteral("1024"));
    const QCommandLineOption chunkOption(
        QStringLiteral("chunk-bytes"),
        QStringLiteral("reader, http: bytes per chunk of a chunked body (http: "
                       "0 frames it by Content-Length)."),
        QStringLiteral("N"));
    parser.addOptions({roadOption, sizeOption, runsOption, sizesOption, roundsOption, modesOption,
                       sizeKbOption, chunkOption});
    parser.process(app);
    // The reader road is synchronous and returns before the event loop starts. The chunk size
    // defaults to 1 and is raised to at least 1, because the chunked framing steps through the
    // body by this many bytes.
    if (parser.value(roadOption) == QLatin1String("reader"))
        return bench::runReaderRoad(parser.value(sizeKbOption).toInt(),
                                    parser.isSet(chunkOption) ? std::max(1, parser.value(chunkOption).toInt())
                                                              : 1,
                                    parser.value(runsOption).toInt());

    QCoro::Task<int> measuring;
    if (parser.value(roadOption) == QLatin1String("http")) {
        bench::HttpRoadOptions options;
        // The http road keeps its own defaults of 1024 MB and 2 runs unless the options are given,
        // instead of the saver's defaults of 20 and 5. The chunk option has no default value, so
        // it reads 0 when absent, which means Content-Length framing.
        options.sizeMb = parser.isSet(sizeOption) ? parser.value(sizeOption).toInt() : 1024;
        options.chunkBytes = parser.value(chunkOption).toInt();
        options.runs = parser.isSet(runsOption) ? parser.value(runsOption).toInt() : 2;
        measuring = bench::runHttpRoad(options);
    } else if (parser.value(roadOption) == QLatin1String("page")) {
        bench::PageRoadOptions options;
        // The built-in sizes are dropped and the list option is used instead; its default is the
        // same 1,20,100. A part that is not a number becomes 0.
        options.sizesMb.clear();
        for (const QString &size : parser.value(sizesOption).split(u',', Qt::SkipEmptyParts))
            options.sizesMb.append(size.toInt());
        options.rounds = parser.value(roundsOption).toInt();
        // The older mode name "sliced" is turned into "link" before the list is split.
        options.modes = parser.value(modesOption)
                            .replace(QStringLiteral("sliced"), QStringLiteral("link"))
                            .split(u',', Qt::SkipEmptyParts);
        measuring = bench::runPageRoad(std::move(options));
    } else {
        measuring = run(parser.value(sizeOption).toInt(), parser.value(runsOption).toInt());
    }
    // When the chosen task finishes, its int result becomes the event loop's exit code, which main
    // returns.
    QCoro::connect(std::move(measuring), &app, [&app](int code) { app.exit(code); });
    return app.exec();
}
