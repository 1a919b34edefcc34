// Downloads a file of a given size (200 MB by default) from a local server, alternately
// with curl and through the in-app browser's download queue into the "Tamsu" folder, and
// prints per run the throughput of each, their ratio, how far the resident memory grew
// during our download, and the longest the UI thread was kept from its event loop (a 1 ms
// timer's longest gap). The server runs in a child process (this program with --serve), so
// its memory is not counted.
//
// Ends with the median and range of the ratio, the memory growth and the stall over the runs.
//
//   in_app_download_bench [--size-mb N] [--runs N]

#include "platform/debug_log.h"
#include "platform/folders.h"
#include "screens/in_app_browser/in_app_download_queue.h"
#include "utils/clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tamsu;

namespace {

// Folders that only know a documents path; constructing one makes it the process-wide instance and
// destroying it clears that again, so it must outlive every queue in main's loop.
class BenchFolders final : public Folders {
public:
    explicit BenchFolders(QString documents)
        : m_documents(std::move(documents))
    {
        Folders::setInstance(this);
    }
    ~BenchFolders() override { Folders::setInstance(nullptr); }
    std::optional<QString> downloads() const override { return std::nullopt; }
    std::optional<QString> documents() const override { return m_documents; }
    std::optional<QString> applicationSupport() const override { return std::nullopt; }
    std::optional<QString> temporary() const override { return std::nullopt; }
    std::optional<QString> pictures() const override { return std::nullopt; }

private:
    QString m_documents;
};

// Resident memory of this process in bytes.
qint64 residentBytes()
{
    // Reads VmRSS from /proc/self/status; when that file cannot be opened, or has no such line,
    // the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Records the longest gap between ticks of a 1 ms timer and the highest resident memory.
class Monitor {
public:
    Monitor()
    {
        // A precise 1 ms timer: any gap much longer than 1 ms means the event loop was busy
        // elsewhere.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start()
    {
        // Resets every figure so each run reports only its own stall and peak; the peak starts at
        // the current resident size.
        m_longest = 0;
        m_peak = residentBytes();
        m_ticks = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop()
    {
        // One last tick, so a stall between the final timer tick and stop() is still counted.
        tick();
        m_timer.stop();
    }
    double longestStallMs() const { return m_longest / 1e6; }
    qint64 peakResident() const { return m_peak; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        // Resident memory is sampled only on every 10th tick, keeping the /proc reads rare.
        if (++m_ticks % 10 == 0)
            m_peak = std::max(m_peak, residentBytes());
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_peak = 0;
    int m_ticks = 0;
};

// The child: answers every GET with the file, keeping a few megabytes in flight.
int serve(const QString &path)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    // The port goes out as the first stdout line, flushed at once, since the parent waits on that
    // line to build the URL.
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, path] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // The file is a child of the socket, so it is deleted with it when the disconnected
            // handler's deleteLater runs.
            auto *file = new QFile(path, socket);
            auto header = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, file, header] {
                header->append(socket->readAll());
                // Request bytes collect until the blank line ending the headers; once the file is
                // open, later reads are ignored, so a connection gets one response.
                if (!header->contains("\r\n\r\n") || file->isOpen())
                    return;
                if (!file->open(QIODevice::ReadOnly)) {
                    socket->abort();
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n"
                              "Content-Length: " +
                              QByteArray::number(file->size()) + "\r\n\r\n");
                // Emitting bytesWritten by hand starts the send loop below without waiting for
                // real write progress.
                Q_EMIT socket->bytesWritten(0);
            });
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, file] {
                constexpr qint64 kInFlight = 4 * 1024 * 1024;
                // Keeps under 4 MB queued in the socket and tops it up in 1 MB reads, so at most
                // about 5 MB sits in memory whatever the file size.
                while (file->isOpen() && socket->bytesToWrite() < kInFlight && !file->atEnd())
                    socket->write(file->read(1024 * 1024));
                if (file->isOpen() && file->atEnd() && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return QCoreApplication::exec();
}

// "<what>: median m (min a, max b)" over the runs.
void summarize(const char *what, QList<double> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // Sorted first; an odd count takes the middle value, an even count averages the two middle
    // ones: [1, 2, 3, 4] gives 2.5. Needs at least one value, which main's runs >= 1 ensures.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("%s: median %.2f%s (min %.2f, max %.2f)\n", what, median, unit, values.first(),
                values.last());
}

double curlSeconds(const QUrl &url, const QString &target)
{
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target, url.toString()});
    // Times curl including its process start; after 600 s or on a nonzero exit code the result is
    // -1.
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption sizeOption(QStringLiteral("size-mb"), QStringLiteral("File size in MB."),
                                  QStringLiteral("N"), QStringLiteral("200"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs."), QStringLiteral("N"),
                                  QStringLiteral("3"));
    QCommandLineOption serveOption(QStringLiteral("serve"), QStringLiteral("Serve a file (child)."),
                                   QStringLiteral("file"));
    parser.addOptions({sizeOption, runsOption, serveOption});
    parser.process(app);
    // Checked before anything else, so the child only serves and never writes the source file or
    // starts a child of its own.
    if (parser.isSet(serveOption))
        return serve(parser.value(serveOption));

    // Sizes are in MiB: the default 200 gives 209715200 bytes, printed below as 210 MB since
    // megabytes divides by 1e6.
    const qint64 size = parser.value(sizeOption).toLongLong() * 1024 * 1024;
    const int runs = std::max(1, parser.value(runsOption).toInt());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.zip"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            // Each 1 MiB block is refilled with block.size() / 4 random 32-bit words, covering all
            // of it; size is a whole number of blocks, so the file ends exactly at size.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                                  block.size() / 4);
            file.write(block);
        }
    }
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), source});
    // Waits up to 30 s for the child's port line; the child ignores the URL's path and answers
    // every GET with the file.
    if (!server.waitForReadyRead(30000))
        return 1;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/bench.zip").arg(server.readLine().trimmed().toInt()));

    setDebugSink([](const QString &) {});
    BenchFolders folders(dir.filePath(QStringLiteral("Documents")));
    Monitor monitor;
    const double megabytes = size / 1e6;
    std::printf("%.0f MB from %s, %d runs\n", megabytes, qPrintable(url.toString()), runs);
    QList<double> ratios;
    QList<double> growths;
    QList<double> stalls;
    for (int run = 1; run <= runs; ++run) {
        // curl runs first in each run and its copy is deleted at once, then the in-app download
        // follows, so the two alternate.
        const double curl = curlSeconds(url, dir.filePath(QStringLiteral("curl.zip")));
        QFile::remove(dir.filePath(QStringLiteral("curl.zip")));

        InAppDownloadQueue queue(Clock::system());
        QString saved;
        QObject::connect(&queue, &InAppDownloadQueue::entrySaved, &queue,
                         [&saved](const QString &path) { saved = path; });
        const qint64 before = residentBytes();
        monitor.start();
        QElapsedTimer timer;
        timer.start();
        queue.downloadFile(url.toString(), std::nullopt);
        // Spins the event loop until the queue reports a saved path, or until it stops processing
        // without one when the download fails.
        while (saved.isEmpty() && queue.isProcessingQueue())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ours = timer.nsecsElapsed() / 1e9;
        monitor.stop();
        // The run counts as whole only if a file was saved and its size equals the source's;
        // otherwise the line is flagged.
        const bool whole = !saved.isEmpty() && QFileInfo(saved).size() == size;
        std::printf(
            "run %d: curl %.1f MB/s, in-app %.1f MB/s, ratio %.2f, RSS growth %.1f MB, longest UI stall "
            "%.1f ms%s\n",
            run, megabytes / curl, megabytes / ours, curl / ours,
            (monitor.peakResident() - before) / 1048576.0, monitor.longestStallMs(),
            whole ? "" : " (FILE INCOMPLETE)");
        // curl / ours equals in-app throughput over curl's: curl 2 s and ours 2.5 s give 0.80.
        ratios << curl / ours;
        growths << (monitor.peakResident() - before) / 1048576.0;
        stalls << monitor.longestStallMs();
        if (!saved.isEmpty())
            QFile::remove(saved);
        // The queue finishes any remaining processing before it is destroyed at the end of the
        // iteration.
        while (queue.isProcessingQueue())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    server.kill();
    server.waitForFinished();
    summarize("ratio to curl", ratios, "");
    summarize("RSS growth", growths, " MB");
    summarize("longest UI stall", stalls, " ms");
    return 0;
}
