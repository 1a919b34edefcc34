// Benchmarks of the phone link, all on 127.0.0.1:
//   send     one 200 MB file to a phone through the local relay: throughput against a Qt
//            QWebSocket client sending the same bytes in the same frames through the same relay,
//            and the UI thread's longest stall during our send;
//   receive  one 500 MB file from a phone (relay and phone in a child process, so only this
//            process's memory is measured): resident memory growth and the SHA-1 of what is stored;
//   dialog   the send-to-phone dialog with 30 page images of 4 MB: the longest UI stall while the
//            tiles appear, and while a 200 MB batch of picked files is read and hashed.
// Usage: phone_bench [send|receive|dialog|all] [--mb N]
#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include "studio/phone/pc_link.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/phone/send_to_phone_session.h"

#include "support/fake_relay.h"
#include "support/shared_file_record.h"

#include <cstdio>

using namespace tamsu;

namespace {

// Frame size for the Qt client and the child's phone, 256 KiB. A 200 MB send is 200 × 1024 × 1024
// / 262144 = 800 frames, and each MiB is exactly four frames.
constexpr qsizetype kFrame = 262144;

// The longest time the UI thread went without running a 1 ms timer.
class StallWatch {
public:
    // A 1 ms precise timer runs on the UI thread's event loop, and each timeout records the time
    // since the previous one. Any work that holds the loop for longer shows up as a larger gap.
    // The connection's context is the timer itself, so ticks stop when the watch is destroyed.
    StallWatch()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, &m_tick,
                         [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_tick.start();
    }
    // Reports milliseconds, and the 1 ms interval itself is included. Before the first tick it is
    // 0.
    double longestMs() const { return double(m_longest); }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// The fixed seed gives the same bytes for the same size in every run and in both processes. The
// bytes are filled as size / 4 32-bit words.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20261216);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Reads the VmRSS line of the Linux /proc status file, whose value is in kB. For example, "VmRSS:
// 123456 kB" becomes "123456" after skipping the six-character label, trimming and splitting on
// spaces. It returns -1 when the file can't be opened or has no such line.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Polls done() every 2 ms with a timer await instead of blocking, so the event loop keeps serving
// sockets and StallWatch ticks between checks. It answers false once timeoutMs has passed.
QCoro::Task<bool> until(std::function<bool()> done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            co_return false;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(2));
        co_await pause;
    }
    co_return true;
}

QCoro::Task<int> benchSend(int megabytes)
{
    test::FakeRelay relay;
    // Points the link at the fake relay through the environment before the link is created.
    qputenv("TAMSU_RELAY", relay.base().toUtf8());
    const QByteArray bytes = randomBytes(qsizetype(megabytes) * 1024 * 1024);
    const std::shared_ptr<SharedFile> file =
        test::sharedFileRecord(QStringLiteral("big.bin"), bytes, QStringLiteral("application/octet-stream"));
    const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);

    // Ours.
    QTemporaryDir inbox;
    // The link offers exactly this one file. The two string callbacks do nothing, and inbox
    // receives anything incoming.
    auto link = PcLink::create([file] { return SharedFiles{file}; }, [](const QString &) {},
                               [](const QString &) {}, inbox.path(), QStringLiteral("bench"));
    link->start();
    test::FakePhone phone(relay, link->roomId());
    // Both phones in this function are set alike, so the two throughput figures stay comparable.
    phone.keepBytes = false;
    // The pc side must be in the room before the phone joins. After that, the phone's offer must
    // arrive before it can request the file.
    auto waiting = until([&] { return relay.members(link->roomId(), QStringLiteral("pc")) == 1; }, 10000);
    co_await waiting;
    phone.join();
    auto offered = until([&] { return !phone.messagesOfType(QStringLiteral("offer")).isEmpty(); }, 10000);
    co_await offered;
    QElapsedTimer clock;
    double stall = 0;
    {
        StallWatch watch;
        clock.start();
        phone.get(file->id);
        auto arriving = until(
            [&] { return phone.files().count(file->id) && phone.files().at(file->id).complete; }, 600000);
        co_await arriving;
        stall = watch.longestMs();
    }
    // The time includes the phone's request reaching the link, not only the bytes.
    const double oursMs = double(clock.nsecsElapsed()) / 1e6;
    const bool oursWhole = phone.files().at(file->id).sha1 == expected;
    auto disposing = link->dispose();
    co_await disposing;

    // A Qt WebSocket client in the pc's place, same bytes, same frames, same relay.
    const QString room = QStringLiteral("qt-baseline");
    test::FakePhone baselinePhone(relay, room);
    baselinePhone.keepBytes = false;
    QWebSocket client;
    client.open(QUrl(relay.base().replace(QLatin1String("http://"), QLatin1String("ws://")) +
                     QStringLiteral("/ws/") + room + QStringLiteral("?role=pc")));
    auto opening = until([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000);
    co_await opening;
    baselinePhone.join();
    // Two members means both the Qt client and the baseline phone are in the room.
    auto joined = until([&] { return relay.members(room) == 2; }, 10000);
    co_await joined;
    clock.restart();
    // The same start/frames/end framing as ours, with "q" as the file id. All frames are queued at
    // once, without pacing.
    client.sendTextMessage(QStringLiteral("{\"type\":\"file-start\",\"id\":\"q\"}"));
    for (qsizetype offset = 0; offset < bytes.size(); offset += kFrame)
        client.sendBinaryMessage(bytes.mid(offset, kFrame));
    client.sendTextMessage(QStringLiteral("{\"type\":\"file-end\",\"id\":\"q\"}"));
    auto done = until(
        [&] {
            return baselinePhone.files().count(QStringLiteral("q")) &&
                   baselinePhone.files().at(QStringLiteral("q")).complete;
        },
        600000);
    co_await done;
    const double qtMs = double(clock.nsecsElapsed()) / 1e6;
    const bool qtWhole = baselinePhone.files().at(QStringLiteral("q")).sha1 == expected;

    // MB per second, with MB as MiB: 200 MB in 2500 ms gives 80 MB/s. The printed ratio divides
    // ours by the Qt client's.
    const double oursRate = megabytes / (oursMs / 1000.0);
    const double qtRate = megabytes / (qtMs / 1000.0);
    std::printf(
        "send %d MB: ours %.0f ms (%.1f MB/s, intact: %s), QWebSocket %.0f ms (%.1f MB/s, intact: %s)\n",
        megabytes, oursMs, oursRate, oursWhole ? "yes" : "no", qtMs, qtRate, qtWhole ? "yes" : "no");
    std::printf("send ratio ours/QWebSocket: %.2f (target >= 0.8); longest UI stall during our send: %.1f ms "
                "(target <= 50)\n",
                oursRate / qtRate, stall);
    // Fails unless both senders delivered bytes whose SHA-1 matches the source.
    co_return oursWhole &&qtWhole ? 0 : 1;
}

// The child process of "receive": a relay and a phone that sends `megabytes` of generated bytes,
// paced by its own socket, to the room it reads from stdin.
QCoro::Task<int> receivePeer(int megabytes)
{
    // The parent reads this first line and takes the port from after "port " (five characters).
    test::FakeRelay relay;
    std::printf("port %d\n", relay.port());
    std::fflush(stdout);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    // Watches file descriptor 0 and waits until the parent has written the room id before reading
    // it.
    QSocketNotifier readable(0, QSocketNotifier::Read);
    auto reading = qCoro(&readable, &QSocketNotifier::activated);
    co_await reading;
    const QString room = QString::fromLatin1(input.readLine()).trimmed();
    test::FakePhone phone(relay, room);
    phone.join();
    auto connected = until([&] { return phone.isConnected() && relay.members(room) == 2; }, 10000);
    co_await connected;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    phone.send({{"type", "put-start"}, {"id", "big"}, {"name", "big.bin"}});
    // A 4 MiB pattern of 16 frames, reused in turn. Frame k uses slice k % 16, so the frame at
    // sent = 17 × kFrame takes slice 1. Each frame is hashed exactly as sent.
    const QByteArray pattern = randomBytes(16 * kFrame);
    const qsizetype total = qsizetype(megabytes) * 1024 * 1024;
    for (qsizetype sent = 0; sent < total; sent += kFrame) {
        const QByteArray frame = pattern.mid((sent / kFrame) % 16 * kFrame, std::min(kFrame, total - sent));
        hash.addData(frame);
        phone.socket().sendBinaryMessage(frame);
        // Backpressure: while more than 8 frames (2 MiB) are still queued on the socket, it waits
        // for bytesWritten before sending more.
        while (phone.socket().bytesToWrite() > 8 * kFrame) {
            auto written = qCoro(&phone.socket(), &QWebSocket::bytesWritten);
            co_await written;
        }
    }
    phone.send({{"type", "put-end"}, {"id", "big"}});
    // Second line to the parent. The parent strips the five characters of "sha1 " and compares the
    // hex.
    std::printf("sha1 %s\n", hash.result().toHex().constData());
    std::fflush(stdout);
    // Keeps the child and its relay alive until the phone's saved list is non-empty, for up to ten
    // minutes.
    auto saved = until([&] { return !phone.saved().isEmpty(); }, 600000);
    co_await saved;
    co_return 0;
}

QCoro::Task<int> benchReceive(int megabytes)
{
    QProcess peer;
    // Runs this same executable as the child, with --receive-peer, so the relay's and phone's
    // memory stay out of this process's figures.
    peer.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--receive-peer"), QStringLiteral("--mb"), QString::number(megabytes)});
    auto started = until([&] { return peer.canReadLine(); }, 20000);
    co_await started;
    const QByteArray portLine = peer.readLine().trimmed();
    qputenv("TAMSU_RELAY", "http://127.0.0.1:" + portLine.mid(5));

    QTemporaryDir inbox;
    QStringList received;
    // The third callback collects the names of received files. The first name is later opened from
    // inbox.
    auto link = PcLink::create([] { return SharedFiles(); }, [](const QString &) {},
                               [&received](const QString &name) { received << name; }, inbox.path(),
                               QStringLiteral("bench"));
    link->start();
    auto joined = until([&] { return link->connected(); }, 10000);
    co_await joined;
    // The memory baseline is taken once connected. The 10 ms sampler then tracks the peak, and
    // growth is (peak − before) kB / 1024 MB.
    const qint64 before = residentKb();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&peak] { peak = std::max(peak, residentKb()); });
    sampler.start(10);
    QElapsedTimer clock;
    clock.start();
    // Writing the room id is what makes the child start sending, so the clock starts just before
    // it.
    peer.write(link->roomId().toLatin1() + "\n");
    auto arriving = until([&] { return !received.isEmpty(); }, 900000);
    co_await arriving;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    sampler.stop();
    auto hashed = until([&] { return peer.canReadLine(); }, 20000);
    co_await hashed;
    const QByteArray sent = peer.readLine().trimmed().mid(5);
    QFile stored(inbox.filePath(received.first()));
    stored.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Hashes the stored file by reading it from the device, and compares the hex with the child's.
    hash.addData(&stored);
    const bool same = hash.result().toHex() == sent;
    std::printf("receive %d MB: %.0f ms (%.1f MB/s); resident memory grew by %.1f MB at most (target < 64); "
                "SHA-1 equal: %s\n",
                megabytes, ms, megabytes / (ms / 1000.0), (peak - before) / 1024.0, same ? "yes" : "no");
    auto disposing = link->dispose();
    co_await disposing;
    // Lets the child finish after the link is disposed, waiting at most 20 s.
    peer.waitForFinished(20000);
    co_return same ? 0 : 1;
}

QByteArray noisePng(int seed)
{
    // About 4 MB: noise does not compress.
    QImage image(1180, 1180, QImage::Format_RGB32);
    QRandomGenerator generator(seed);
    for (int y = 0; y < image.height(); ++y)
        generator.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.width());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

QCoro::Task<int> benchDialog()
{
    test::FakeRelay relay;
    qputenv("TAMSU_RELAY", relay.base().toUtf8());
    SharedFiles files;
    qint64 total = 0;
    for (int i = 0; i < 30; ++i) {
        files << test::sharedFileRecord(QStringLiteral("image-%1.png").arg(i), noisePng(i),
                                        QStringLiteral("image/png"));
        // Sums the encoded sizes for the per-image average printed below.
        total += files.last()->bytes.size();
    }
    QTemporaryDir folder;
    double stall = 0;
    QElapsedTimer clock;
    {
        StallWatch watch;
        clock.start();
        SendToPhoneDialog dialog(nullptr, QStringLiteral("bench"), files, folder.path());
        dialog.resize(1040, 680);
        dialog.show();
        std::printf("dialog built and shown in %.0f ms\n", double(clock.nsecsElapsed()) / 1e6);
        // Every tile must report its "decoded" property as true, within two minutes.
        auto decoded = until(
            [&] {
                for (QWidget *tile : dialog.tiles())
                    if (!tile->property("decoded").toBool())
                        return false;
                return true;
            },
            120000);
        co_await decoded;
        stall = watch.longestMs();
    }
    std::printf(
        "dialog with 30 images (%.1f MB each on average): every tile decoded after %.0f ms; longest UI "
        "stall %.1f ms (target <= 50)\n",
        total / 30.0 / 1024 / 1024, double(clock.nsecsElapsed()) / 1e6, stall);

    // A 200 MB batch of picked files is read and hashed on workers.
    QStringList paths;
    // Five files of 40 MiB each, 200 MiB in all. Each gets its index appended, so their contents
    // and hashes differ.
    const QByteArray chunk = randomBytes(40 * 1024 * 1024);
    for (int i = 0; i < 5; ++i) {
        QFile file(folder.filePath(QStringLiteral("picked-%1.bin").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(chunk);
        file.write(QByteArray::number(i));
        paths << file.fileName();
    }
    // A fresh watch, so this figure covers only the batch read and hash.
    StallWatch watch;
    clock.restart();
    auto reading = sharedFilesFromPaths(paths);
    const SharedFiles picked = co_await reading;
    std::printf("200 MB batch read and hashed: %lld files in %.0f ms; longest UI stall %.1f ms\n",
                static_cast<long long>(picked.size()), double(clock.nsecsElapsed()) / 1e6, watch.longestMs());
    std::fflush(stdout);
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Defaults to the offscreen platform, but keeps any platform already set.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The dialog of "dialog" is a window of its own; closing it must not end the run.
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("what"), QStringLiteral("send, receive, dialog or all"));
    parser.addOption({QStringLiteral("mb"), QStringLiteral("size in MB"), QStringLiteral("mb")});
    parser.addOption(
        {QStringLiteral("receive-peer"), QStringLiteral("internal: the relay and phone of receive")});
    parser.process(app);
    const QString what = parser.positionalArguments().value(0, QStringLiteral("all"));
    int exitCode = 0;
    // A coroutine lambda called at once. It runs until its first suspension, and app.exec() then
    // drives it to the end, where exit(code) ends exec with that code. choice is taken by value so
    // it lives in the coroutine frame.
    [](QCommandLineParser &options, QString choice, int &code) -> QCoro::Task<void> {
        // Without a positive --mb, defaults apply: 200 for send, 500 for receive and its peer.
        const int mb = options.value(QStringLiteral("mb")).toInt();
        // In child mode only the peer runs, whatever the positional argument says.
        if (options.isSet(QStringLiteral("receive-peer"))) {
            auto peer = receivePeer(mb > 0 ? mb : 500);
            code = co_await peer;
        } else {
            if (choice == QLatin1String("send") || choice == QLatin1String("all")) {
                auto send = benchSend(mb > 0 ? mb : 200);
                // The codes are ORed, so a failure in any chosen benchmark gives a nonzero exit.
                code |= co_await send;
            }
            if (choice == QLatin1String("receive") || choice == QLatin1String("all")) {
                auto receive = benchReceive(mb > 0 ? mb : 500);
                code |= co_await receive;
            }
            if (choice == QLatin1String("dialog") || choice == QLatin1String("all")) {
                auto dialog = benchDialog();
                code |= co_await dialog;
            }
        }
        QCoreApplication::exit(code);
    }(parser, what, exitCode);
    return app.exec();
}
