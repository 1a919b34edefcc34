/*
 * Measures a large download that starts from a link in the studio page, passes through the web
 * engine and is saved into a temporary Downloads folder. A block server on its own thread serves
 * the file, while a studio controller and main web view load a minimal local page. Each run clicks
 * a generated link and waits until the file reaches full size or a download failure is logged. It
 * then checks every byte and prints time, throughput, resident-memory growth, the longest
 * UI-thread stall and busy stretch. runHttpRoad returns 2 when set-up fails, 1 when any file was
 * wrong or a failure was logged, and 0 otherwise.
 */
#include "http_road.h"

#include "bench_common/bench_util.h"
#include "config/built_in_settings.h"
#include "platform/debug_log.h"
#include "platform/web/web_profile.h"
#include "studio/app/studio_controller.h"
#include "studio/web/main_webview.h"
#include "support/page_server.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace tamsu::bench {

namespace {

using namespace std::chrono_literals;

// The repeated unit: both the served body and the saved-file check work in whole multiples of it.
constexpr qsizetype kBlock = 64 * 1024;

// Byte i is i*131 mod 251, giving 0, 131, 11 and so on. Both the server and fileIsBlocks build the
// same block, so a file is whole only when every 64 KiB slice matches.
QByteArray block()
{
    QByteArray bytes(kBlock, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 % 251);
    return bytes;
}

// Loops because send may write only part of the bytes. MSG_NOSIGNAL turns a closed peer into a
// failed send instead of SIGPIPE; a result of 0 or less returns false.
bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// Answers one GET per run with a body of repeated blocks, on a thread of its own with
// blocking writes, so the program's reading sets the pace.
class BlockServer {
public:
    // Binds port 0 so the system picks a free port, then reads it back through getsockname. If any
    // step fails, the port stays 0 and no thread starts, which runHttpRoad reports as a failed
    // start.
    explicit BlockServer(const HttpRoadOptions &options)
        : m_options(options)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listener down makes a blocked accept fail, so serve returns and the join can
    // finish.
    ~BlockServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        // The chunked form of one block is built once. With chunkBytes 10000, a 65536-byte block
        // becomes six chunks of hex 2710 and one chunk of hex 15a0 (5536 bytes).
        const QByteArray data = block();
        QByteArray chunked;
        if (m_options.chunkBytes > 0) {
            for (qsizetype at = 0; at < data.size(); at += m_options.chunkBytes) {
                const qsizetype size = std::min<qsizetype>(m_options.chunkBytes, data.size() - at);
                chunked += QByteArray::number(size, 16) + "\r\n" + data.mid(at, size) + "\r\n";
            }
        }
        // A 64 KiB block divides any whole MiB, so sizeMb 1 gives 16 blocks and no bytes are
        // dropped.
        const qint64 blocks = qint64(m_options.sizeMb) * 1024 * 1024 / kBlock;
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            QByteArray request;
            char buffer[4096];
            // Reads until the header terminator appears or until the peer closes or fails; no
            // request body is read.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, got);
            }
            // The name is the path after the first slash, up to the next space: "GET /bench-3.bin
            // HTTP/1.1" gives bench-3.bin, which is sent back as the attachment's filename.
            const QByteArray name = request.mid(request.indexOf('/') + 1).split(' ').value(0);
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Disposition: attachment; filename=\"" +
                              name + "\"\r\n";
            head += m_options.chunkBytes > 0
                        ? QByteArray("Transfer-Encoding: chunked\r\n\r\n")
                        : "Content-Length: " + QByteArray::number(blocks * kBlock) + "\r\n\r\n";
            // Sending stops at the first failed write, and the final zero-size chunk goes out only
            // when the whole body was written.
            bool ok = writeAll(fd, head);
            for (qint64 i = 0; ok && i < blocks; ++i)
                ok = writeAll(fd, m_options.chunkBytes > 0 ? chunked : data);
            if (ok && m_options.chunkBytes > 0)
                writeAll(fd, "0\r\n\r\n");
            ::close(fd);
        }
    }

    HttpRoadOptions m_options;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// The size is compared before the file is opened, so a short or missing file fails at once. The
// caller's size is a whole number of blocks, so every read, including the last, must equal a full
// block.
bool fileIsBlocks(const QString &path, qint64 size)
{
    QFile file(path);
    if (file.size() != size || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray expected = block();
    while (!file.atEnd()) {
        if (file.read(kBlock) != expected)
            return false;
    }
    return true;
}

// Checks the condition before each 5 ms pause, so an already true condition returns at once;
// returns false once more than timeout has passed.
QCoro::Task<bool> waitFor(std::function<bool()> condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count())
            co_return false;
        auto pause = QCoro::sleepFor(5ms);
        co_await pause;
    }
    co_return true;
}

} // namespace

QCoro::Task<int> runHttpRoad(HttpRoadOptions options)
{
    // Created under the current directory and removed when it goes out of scope, together with the
    // data, profile and Downloads folders inside it.
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/download-bench-XXXXXX"));
    if (!root.isValid())
        co_return 2;
    qputenv("TAMSU_DATA_DIR", root.filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("TAMSU_DIAG");
    WebProfile::setStoragePath(root.filePath(QStringLiteral("profile")));
    const QString downloads = root.filePath(QStringLiteral("Downloads"));
    // Lives until the function returns, so files saved through the platform folders land in the
    // temporary Downloads.
    const DownloadsFolder folders(downloads);
    QStringList failures;
    // Keeps only download-failure lines and drops every other debug line; the previous sink is
    // restored after the runs.
    const DebugSink previous = setDebugSink([&failures](const QString &line) {
        if (line.startsWith(QLatin1String("[TAMSU] download failed")))
            failures << line;
    });
    BlockServer server(options);
    test::PageServer pages;
    // A port of 0 means the block server could not bind.
    if (!server.port() || !pages.start()) {
        std::fprintf(stderr, "a local server did not start (the page server needs the openssl tool)\n");
        co_return 2;
    }
    const QUrl gemini(QString::fromLatin1(builtin::kGeminiOrigin));
    pages.configureWebEngine({gemini.host()});
    pages.setPage(QStringLiteral("/app"),
                  QByteArray("<!DOCTYPE html><title>download bench</title><textarea></textarea>"));
    // The studio loads /app on the built-in origin, which the page server answers with the minimal
    // page set just above.
    QUrl pageUrl = gemini;
    pageUrl.setPath(QStringLiteral("/app"));
    StudioController controller(pageUrl.toString(), nullptr);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    auto starting = controller.start();
    co_await starting;
    if (!controller.ready()) {
        std::fprintf(stderr, "the studio did not start\n");
        co_return 2;
    }
    auto view = std::make_unique<MainWebView>(&controller, &window);
    view->setGeometry(window.rect());
    view->show();
    // Readiness is taken as the splash no longer being visible, polled for up to 60 s.
    auto readying = waitFor([&controller] { return !controller.splashVisible(); }, 60s);
    if (!co_await readying) {
        std::fprintf(stderr, "the studio page never reported ready\n");
        co_return 2;
    }
    WebViewController *page = controller.mainController();

    // Rounded down to whole blocks, so it matches exactly what the server sends.
    const qint64 size = qint64(options.sizeMb) * 1024 * 1024 / kBlock * kBlock;
    std::printf("studio download of %d MiB: a link in the studio page in the real engine to a local server "
                "on its own thread (%s, an attachment), kept by the engine and saved through DownloadSaver "
                "into %s; %d runs; %d logical CPUs, load average %s\n",
                options.sizeMb,
                options.chunkBytes > 0
                    ? qPrintable(QStringLiteral("chunked, %1-byte chunks").arg(options.chunkBytes))
                    : "framed by Content-Length",
                qPrintable(downloads), options.runs, QThread::idealThreadCount(), qPrintable(loadAverage()));
    std::printf(
        "memory growth: the program's resident memory, peak during the download less before the click\n");
    std::printf("%4s %10s %12s %18s %16s %16s %8s\n", "run", "time (s)", "MB/s", "memory growth (MB)",
                "UI stall (ms)", "UI busy (ms)", "file");

    StallMonitor monitor;
    double worstGrowth = 0;
    double worstStall = 0;
    bool allWhole = true;
    for (int run = 1; run <= options.runs; ++run) {
        // Memory is sampled every 20 ms and once more after the wait, so the growth is peak minus
        // before; a spike shorter than the sampling interval can be missed.
        const double before = residentMb();
        double peak = before;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, &sampler,
                         [&peak] { peak = std::max(peak, residentMb()); });
        sampler.start(20);
        const QString name = QStringLiteral("bench-%1.bin").arg(run);
        const QString path = downloads + u'/' + name;
        QElapsedTimer clock;
        clock.start();
        monitor.start();
        const QString url = QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(name);
        // Adds the link, clicks it and removes it, all inside the page; the script ends in true so
        // the evaluation has a plain value.
        auto clicking = page->evaluateJavascript(
            QStringLiteral("var a = document.createElement('a'); a.href = '%1'; document.body.appendChild(a);"
                           "a.click(); a.remove(); true")
                .arg(url));
        co_await clicking;
        // Ends at full size, at the first logged failure, or after 600 s. Its result is not
        // checked, because fileIsBlocks decides whether the run was whole.
        auto saving = waitFor([&] { return QFileInfo(path).size() == size || !failures.isEmpty(); }, 600s);
        co_await saving;
        // Taken after the wait, so the time includes up to one 5 ms polling step.
        const double seconds = clock.nsecsElapsed() / 1e9;
        const double stall = monitor.stop();
        sampler.stop();
        peak = std::max(peak, residentMb());
        const bool whole = fileIsBlocks(path, size);
        // Removed each run so saved files do not pile up across runs.
        QFile::remove(path);
        allWhole = allWhole && whole;
        worstGrowth = std::max(worstGrowth, peak - before);
        worstStall = std::max(worstStall, stall);
        // Throughput is MiB over seconds: 256 MiB in 2 s prints 128.0.
        std::printf("%4d %10.2f %12.1f %18.1f %16.1f %16.1f %8s\n", run, seconds, size / 1048576.0 / seconds,
                    peak - before, stall, monitor.longestBusy(), whole ? "whole" : "WRONG");
        std::fflush(stdout);
    }
    setDebugSink(previous);
    std::printf("worst memory growth %.1f MB, worst UI stall %.1f ms, files whole: %s; load average %s\n",
                worstGrowth, worstStall, allWhole ? "yes" : "NO", qPrintable(loadAverage()));
    for (const QString &line : failures)
        std::printf("%s\n", qPrintable(line));
    // The view, built on the controller, is released before the controller is disposed.
    view.reset();
    controller.dispose();
    // Succeeds only when every file was whole and no download failure was logged.
    co_return allWhole &&failures.isEmpty() ? 0 : 1;
}

} // namespace tamsu::bench
