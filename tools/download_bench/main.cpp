// Saves a Base64 image data: address of a given size (20 MB by default) through
// DownloadSaver, several times, while a 1 ms timer on the UI thread measures the longest
// gap between its ticks: that gap is the longest the UI thread was kept from its event
// loop. Prints per run the time until the download was saved, the stall and the
// throughput (decoded megabytes per second).
//
//   download_bench [--size-mb N] [--runs N]

#include "bench_common/bench_util.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "studio/web/download_saver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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

class BenchFolders final : public Folders {
public:
    explicit BenchFolders(QString downloads)
        : m_downloads(std::move(downloads))
    {
        Folders::setInstance(this);
    }
    ~BenchFolders() override { Folders::setInstance(nullptr); }
    std::optional<QString> downloads() const override { return m_downloads; }
    std::optional<QString> documents() const override { return std::nullopt; }
    std::optional<QString> applicationSupport() const override { return std::nullopt; }
    std::optional<QString> temporary() const override { return std::nullopt; }
    std::optional<QString> pictures() const override { return std::nullopt; }

private:
    QString m_downloads;
};

QCoro::Task<int> run(int sizeMb, int runs)
{
    QTemporaryDir root;
    const BenchFolders folders(root.filePath(QStringLiteral("Downloads")));
    QStringList failures;
    const DebugSink previous = setDebugSink([&failures](const QString &line) { failures << line; });

    QByteArray image(qsizetype(sizeMb) * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20240501);
    generator.fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    image.replace(0, 8, QByteArray::fromHex("89504e470d0a1a0a"));
    const QString url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(image.toBase64());

    std::printf("data: address of %d MB (%lld Base64 characters), %d runs\n", sizeMb,
                static_cast<long long>(url.size()), runs);
    std::printf("%4s %12s %16s %18s\n", "run", "saved (ms)", "UI stall (ms)", "throughput (MB/s)");

    DownloadSaver saver;
    bench::StallMonitor monitor;
    double worstStall = 0;
    double totalMs = 0;
    for (int i = 1; i <= runs; ++i) {
        QElapsedTimer clock;
        monitor.start();
        clock.start();
        auto saving = saver.fromDataUrl(url, QStringLiteral("bench"));
        co_await saving;
        const double ms = clock.nsecsElapsed() / 1e6;
        const double stall = monitor.stop();
        worstStall = std::max(worstStall, stall);
        totalMs += ms;
        std::printf("%4d %12.1f %16.2f %18.1f\n", i, ms, stall, sizeMb / (ms / 1000.0));
    }
    setDebugSink(previous);

    const QStringList saved = QDir(root.filePath(QStringLiteral("Downloads"))).entryList(QDir::Files);
    bool whole = saved.size() == runs;
    for (const QString &name : saved)
        whole = whole && QFileInfo(root.filePath(QStringLiteral("Downloads/") + name)).size() == image.size();
    std::printf("longest UI stall: %.2f ms; mean throughput: %.1f MB/s; files saved whole: %s\n", worstStall,
                sizeMb * runs / (totalMs / 1000.0), whole ? "yes" : "NO");
    for (const QString &line : failures)
        std::printf("%s\n", qPrintable(line));
    co_return whole &&failures.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures saving a Base64 image data: download."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size-mb"), QStringLiteral("Image size in MB."),
                                        QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Number of saves."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({sizeOption, runsOption});
    parser.process(app);

    QCoro::connect(run(parser.value(sizeOption).toInt(), parser.value(runsOption).toInt()), &app,
                   [&app](int code) { app.exit(code); });
    return app.exec();
}
