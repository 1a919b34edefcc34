/*
 * Links the studio to a phone through a relay socket in a room of its own, offering it files and
 * receiving files from it. loop connects, reads messages and hands each to onMessage; on refusal
 * or loss it waits in a Pause and reconnects, until dispose ends it. Text messages and whole files
 * go through m_sendLock, so a file's chunks are not mixed with other messages. A received file is
 * written between put-start and put-end into a new, uniquely named file in the receive directory.
 * Coroutines hold a shared_ptr to the link so it lives through their awaits.
 */
#include "studio/phone/pc_link.h"

#include "net/web_socket_connection.h"
#include "platform/debug_log.h"
#include "utils/file_names.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>

namespace tamsu {

namespace {

const QString kRefusedLine = QStringLiteral("[TAMSU] phone link refused: ");
const QString kFailureLine = QStringLiteral("[TAMSU] phone link: ");
const QString kCreateFailedLine = QStringLiteral("[TAMSU] cannot create received file: ");

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

// The reconnect wait: resumed by its timer, or at once by dispose().
class PcLink::Pause {
public:
    Pause(PcLink &link, std::chrono::milliseconds delay)
        : m_link(link)
        , m_delay(delay)
    {
    }
    Pause(const Pause &other)
        : Pause(other.m_link, other.m_delay)
    {
    }
    Pause &operator=(const Pause &) = delete;
    // Once disposed, the wait is skipped and the loop goes on to see m_disposed.
    bool await_ready() const noexcept { return m_link.m_disposed; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        PcLink &link = m_link;
        // The handle is stored so wakePause, from the timer or from dispose, can resume the loop.
        link.m_paused = handle;
        link.m_pauseTimer = link.m_clock.start(m_delay, [&link] { link.wakePause(); });
    }
    void await_resume() const noexcept {}

private:
    PcLink &m_link;
    std::chrono::milliseconds m_delay;
};

std::shared_ptr<PcLink> PcLink::create(FilesCallback files, TextCallback onStatus, TextCallback onReceived,
                                       QString receiveDir, QString token, Clock &clock,
                                       RelayConnectOptions connectOptions)
{
    // Owned by a shared_ptr from the start, since loop, sendFile, startIncoming and dispose call
    // shared_from_this.
    return std::shared_ptr<PcLink>(new PcLink(std::move(files), std::move(onStatus), std::move(onReceived),
                                              std::move(receiveDir), std::move(token), clock,
                                              std::move(connectOptions)));
}

PcLink::PcLink(FilesCallback files, TextCallback onStatus, TextCallback onReceived, QString receiveDir,
               QString token, Clock &clock, RelayConnectOptions connectOptions)
    : m_files(std::move(files))
    , m_onStatus(std::move(onStatus))
    , m_onReceived(std::move(onReceived))
    , m_receiveDir(std::move(receiveDir))
    , m_token(std::move(token))
    , m_clock(clock)
    , m_connectOptions(std::move(connectOptions))
    , m_roomId(newRoomId())
{
    // Connection attempts always use the link's clock, whatever the options held.
    m_connectOptions.clock = &m_clock;
}

PcLink::~PcLink()
{
    // A file still being received is closed and removed.
    discardIncoming();
}

void PcLink::start()
{
    // A second start is ignored, so only one loop runs.
    if (m_started)
        return;
    m_started = true;
    loop();
}

QString PcLink::phoneUrl() const
{
    return phonePageUrl(m_roomId);
}

void PcLink::status(const QString &text)
{
    if (!m_disposed && m_onStatus)
        m_onStatus(text);
}

QCoro::Task<void> PcLink::loop()
{
    // Keeps the link alive across every await, even if its owner lets go meanwhile.
    const std::shared_ptr<PcLink> self = shared_from_this();
    while (!m_disposed) {
        status(kConnecting);
        std::optional<int> refusedStatus;
        std::optional<QString> failure;
        try {
            const QUrl address = relaySocketUri(m_roomId, QStringLiteral("pc"), m_token);
            auto connecting = connectRelaySocket(address, m_connectOptions);
            const std::shared_ptr<WebSocketConnection> socket = co_await connecting;
            // Disposed while connecting: the new socket is closed and the loop ends without using
            // it.
            if (m_disposed) {
                auto closing = socket->close();
                co_await closing;
                co_return;
            }
            m_socket = socket;
            status(kScanQr);
            armPing();
            while (!m_disposed) {
                auto reading = socket->next();
                std::optional<WebSocketMessage> message = co_await reading;
                // A null message means the socket ended; its failure, if any, is read after the
                // loop.
                if (!message || m_disposed)
                    break;
                auto handling = onMessage(std::move(*message));
                co_await handling;
            }
            failure = socket->failure();
        } catch (const RelayRefused &refused) {
            refusedStatus = refused.status();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }

        // Pings stop and m_socket is cleared, so sendJson and sendFile drop messages until a new
        // socket exists.
        m_pingTimer.reset();
        m_socket.reset();
        // A refusal retries after kRetryAfterRefusal; any other end removes the file being
        // received and retries after kRetryAfterLoss.
        if (refusedStatus) {
            debugPrint(kRefusedLine + QString::number(*refusedStatus));
            if (m_disposed)
                co_return;
            status(kRefused);
            Pause pause(*this, kRetryAfterRefusal);
            co_await pause;
            continue;
        }
        if (failure)
            debugPrint(kFailureLine + *failure);
        discardIncoming();
        if (m_disposed)
            co_return;
        status(kNoInternet);
        Pause pause(*this, kRetryAfterLoss);
        co_await pause;
    }
}

void PcLink::wakePause()
{
    m_pauseTimer.reset();
    // The handle is cleared before resuming, so a second wake (timer and dispose both firing)
    // resumes nothing.
    if (const std::coroutine_handle<> paused = std::exchange(m_paused, nullptr))
        paused.resume();
}

void PcLink::armPing()
{
    // Each ping rearms the timer, so pings repeat every kPingInterval until m_pingTimer is reset.
    m_pingTimer = m_clock.start(kPingInterval, [this] {
        sendJson({{"type", "ping"}});
        armPing();
    });
}

QCoro::Task<void> PcLink::onMessage(WebSocketMessage message)
{
    if (message.skipped) {
        // Bytes of the file being received went by unread: what is stored could only be wrong.
        if (message.binary)
            discardIncoming();
        co_return;
    }
    if (message.binary) {
        if (m_incoming) {
            const qint64 written = m_incoming->sink->write(message.data);
            // A short write only marks the file; finishIncoming then does not confirm it.
            m_incoming->writeFailed = m_incoming->writeFailed || written != message.data.size();
        }
        co_return;
    }
    const std::optional<PhoneMessage> read = readPhoneMessage(message.text);
    // Text that readPhoneMessage can't read is ignored.
    if (!read)
        co_return;
    const QString &type = read->type;
    if (type == QLatin1String("peer-joined")) {
        status(kPhoneConnected);
        sendOffer();
    } else if (type == QLatin1String("peer-left")) {
        status(kScanQr);
        discardIncoming();
    } else if (type == QLatin1String("get")) {
        if (read->id)
            sendFile(*read->id);
    } else if (type == QLatin1String("put-start")) {
        // A new put-start first removes any file still being received.
        auto starting = startIncoming(*read);
        co_await starting;
    } else if (type == QLatin1String("put-end")) {
        // A put-end whose id differs from the file being received is ignored.
        finishIncoming(read->id);
    }
}

void PcLink::sendOffer()
{
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const std::shared_ptr<SharedFile> &file : m_files()) {
        items.push_back({{"id", utf8(file->id)},
                         {"name", utf8(file->name)},
                         {"size", file->bytes.size()},
                         {"mime", utf8(file->mime)}});
    }
    sendJson({{"type", "offer"}, {"files", items}});
}

void PcLink::sendJson(const nlohmann::ordered_json &message)
{
    if (!m_socket)
        return;
    const QString text = QString::fromStdString(message.dump());
    // The socket is captured now, so the text goes to this socket even if the link has reconnected
    // by the time the lock runs it.
    std::function<QCoro::Task<void>()> write = [socket = m_socket, text]() -> QCoro::Task<void> {
        socket->sendText(text);
        co_return;
    };
    // Not awaited: the text waits behind any file already holding the lock.
    m_sendLock.run(write);
}

QCoro::Task<void> PcLink::sendFile(QString id)
{
    std::shared_ptr<SharedFile> file;
    for (const std::shared_ptr<SharedFile> &offered : m_files()) {
        if (offered->id == id) {
            file = offered;
            break;
        }
    }
    if (!file || !m_socket)
        co_return;
    // The whole file is one lock run, so no other message lands between its file-start and
    // file-end.
    std::function<QCoro::Task<void>()> whole = [self = shared_from_this(), socket = m_socket, file] {
        return self->writeFile(socket, file);
    };
    auto sending = m_sendLock.run(whole);
    co_await sending;
}

QCoro::Task<void> PcLink::writeFile(std::shared_ptr<WebSocketConnection> socket,
                                    std::shared_ptr<SharedFile> file)
{
    const std::string id = utf8(file->id);
    if (!socket->sendText(
            QString::fromStdString(nlohmann::ordered_json{{"type", "file-start"}, {"id", id}}.dump())))
        co_return;
    // Shares the record's bytes: nothing is copied or read from disk.
    const QByteArray bytes = file->bytes;
    int chunks = 0;
    // Example with a chunk size of 4 and 10 bytes: offsets 0, 4 and 8 give chunks of 4, 4 and 2
    // bytes.
    for (qsizetype offset = 0; offset < bytes.size(); offset += kChunkSize) {
        const QByteArrayView chunk =
            QByteArrayView(bytes).sliced(offset, std::min(kChunkSize, bytes.size() - offset));
        // A failed send stops the file with no file-end.
        if (!socket->sendBinary(chunk))
            co_return;
        auto draining = socket->drained();
        // Each chunk is drained before the next is sent.
        co_await draining;
        // Every kChunksPerTurn chunks, a zero sleep yields to the event loop.
        if (++chunks % kChunksPerTurn == 0) {
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turn;
        }
    }
    socket->sendText(QString::fromStdString(nlohmann::ordered_json{{"type", "file-end"}, {"id", id}}.dump()));
}

QCoro::Task<void> PcLink::startIncoming(PhoneMessage message)
{
    const std::shared_ptr<PcLink> self = shared_from_this();
    discardIncoming();
    const std::optional<QString> id = message.id;
    if (!id)
        co_return;
    // A put-start without a name is saved under "file".
    const QString wanted = message.name.value_or(QStringLiteral("file"));
    auto creating = createUniqueFile(m_receiveDir, wanted);
    const CreatedFile created = co_await creating;
    if (!created.ok()) {
        debugPrint(kCreateFailedLine + created.error->text());
        co_return;
    }
    auto sink = std::make_unique<QFile>(created.path);
    // ExistingOnly opens only the file createUniqueFile made; if the link was disposed meanwhile,
    // that file is removed without logging.
    if (m_disposed || !sink->open(QIODevice::WriteOnly | QIODevice::ExistingOnly)) {
        if (!m_disposed)
            debugPrint(kCreateFailedLine + FileError{sink->errorString(), created.path}.text());
        QFile::remove(created.path);
        co_return;
    }
    m_incoming = Incoming{*id, created.path, std::move(sink), false};
}

void PcLink::finishIncoming(const std::optional<QString> &id)
{
    if (!m_incoming || id != m_incoming->id)
        return;
    Incoming incoming = std::move(*m_incoming);
    m_incoming.reset();
    // put-saved and the received callback happen only when no write failed, the flush succeeded
    // and the file reports no error.
    const bool flushed = incoming.sink->flush();
    incoming.sink->close();
    if (incoming.writeFailed || !flushed || incoming.sink->error() != QFileDevice::NoError)
        return;
    sendJson({{"type", "put-saved"}, {"id", utf8(incoming.id)}});
    if (!m_disposed && m_onReceived)
        m_onReceived(QFileInfo(incoming.path).fileName());
}

void PcLink::discardIncoming()
{
    if (!m_incoming)
        return;
    Incoming incoming = std::move(*m_incoming);
    m_incoming.reset();
    incoming.sink->close();
    QFile::remove(incoming.path);
}

QCoro::Task<void> PcLink::dispose()
{
    const std::shared_ptr<PcLink> self = shared_from_this();
    // Set first, so the loop, status and the callbacks stop.
    m_disposed = true;
    m_pingTimer.reset();
    const std::shared_ptr<WebSocketConnection> socket = std::exchange(m_socket, nullptr);
    discardIncoming();
    // A loop paused between connections resumes, sees m_disposed and ends.
    wakePause();
    if (socket) {
        auto closing = socket->close();
        co_await closing;
    }
}

} // namespace tamsu
