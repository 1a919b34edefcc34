#include "studio/web/page_upload_server.h"

#include "studio/web/upload_request_reader.h"
#include "utils/partial_file.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

namespace tamsu {

namespace {

const QByteArray kPathPrefix = "/download/";
// What the socket holds back until it is written to disk; the page waits beyond it.
constexpr qint64 kReadBuffer = 1024 * 1024;
constexpr std::chrono::seconds kIdleLimit{30};
// From accept to a complete request head, however the bytes trickle in: the page sends its
// head at once, so only a connection that holds a place without using it waits this long.
constexpr std::chrono::seconds kHeadDeadline{5};
// Connections that have not yet shown a head for an announced slot. Past this the oldest of
// them goes: any local program may connect, and none may keep the page's upload out.
constexpr int kMaxUnproven = 16;
// What is read and dropped of a refused body before the connection is cut.
constexpr qint64 kMaxDrained = 4 * 1024 * 1024;

// 32 bytes of the system's secure random source, in hexadecimal.
QByteArray newToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

QByteArray answer(const QByteArray &status, const QByteArray &origin, const QByteArray &extra = {})
{
    QByteArray head = "HTTP/1.1 " + status + "\r\n";
    if (!origin.isEmpty())
        head += "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
    return head + extra + "Cache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

class UploadConnection;

// Runs on the server's thread: the listening socket, the slots and the connections.
class PageUploadEndpoint : public QObject {
    Q_OBJECT
public:
    // The connections read this endpoint as they go, so they go first; the thread may have
    // stopped before the queued shut-down ran.
    ~PageUploadEndpoint() override { shutDown(); }

    quint16 listen()
    {
        if (!m_server) {
            m_server = new QTcpServer(this);
            m_server->setMaxPendingConnections(kMaxUnproven);
            connect(m_server, &QTcpServer::newConnection, this, &PageUploadEndpoint::accept);
            if (!m_server->listen(QHostAddress::LocalHost, 0))
                return 0;
        }
        return m_server->serverPort();
    }

    // Called from the UI thread.
    bool add(const QByteArray &token, const UploadSlot &slot)
    {
        {
            const QMutexLocker lock(&m_mutex);
            if (m_slots.size() >= PageUploadServer::kMaxOpenSlots)
                return false;
            m_slots.insert(token, slot);
        }
        const int lifetime = m_lifetimeMs;
        QMetaObject::invokeMethod(
            this,
            [this, token, lifetime] { QTimer::singleShot(lifetime, this, [this, token] { expire(token); }); },
            Qt::QueuedConnection);
        return true;
    }
    void setLifetime(int milliseconds) { m_lifetimeMs = milliseconds; }

    std::optional<UploadSlot> find(const QByteArray &token) const
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_slots.constFind(token);
        return found == m_slots.cend() ? std::nullopt : std::optional<UploadSlot>(*found);
    }
    // One upload per slot: whoever claims it first.
    std::optional<UploadSlot> claim(const QByteArray &token)
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_slots.find(token);
        if (found == m_slots.end())
            return std::nullopt;
        UploadSlot slot = *found;
        m_slots.erase(found);
        return slot;
    }

    void shutDown()
    {
        delete m_server;
        m_server = nullptr;
        const QObjectList connections = children();
        qDeleteAll(connections);
    }

Q_SIGNALS:
    void finished(const tamsu::UploadOutcome &outcome);

private:
    void accept();
    // A connection showed a head for an announced slot from its origin: it no longer counts
    // against kMaxUnproven and is never the one dropped for room.
    void prove(UploadConnection *connection) { m_unproven.removeOne(connection); }
    void forget(UploadConnection *connection) { m_unproven.removeOne(connection); }
    void expire(const QByteArray &token)
    {
        if (std::optional<UploadSlot> slot = claim(token))
            Q_EMIT finished({*slot, {}, QStringLiteral("the page did not send the download in time")});
    }

    QTcpServer *m_server = nullptr;
    mutable QMutex m_mutex;
    QHash<QByteArray, UploadSlot> m_slots;
    int m_lifetimeMs = 60000;
    QList<UploadConnection *> m_unproven; // oldest first

    friend class UploadConnection;
};

// One connection to the endpoint: one request, then closed.
class UploadConnection : public QObject {
    Q_OBJECT
public:
    UploadConnection(PageUploadEndpoint *endpoint, QTcpSocket *socket)
        : QObject(endpoint)
        , m_endpoint(endpoint)
        , m_socket(socket)
    {
        m_endpoint->m_unproven.append(this);
        m_socket->setParent(this);
        m_socket->setReadBufferSize(kReadBuffer);
        connect(m_socket, &QTcpSocket::readyRead, this, &UploadConnection::read);
        connect(m_socket, &QTcpSocket::disconnected, this,
                [this] { end(QStringLiteral("the page broke off")); });
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { end(QStringLiteral("the page stopped sending")); });
        m_idle.start(kIdleLimit);
        m_headDeadline.setSingleShot(true);
        connect(&m_headDeadline, &QTimer::timeout, this,
                [this] { end(QStringLiteral("the request head did not come in time")); });
        m_headDeadline.start(kHeadDeadline);
    }
    ~UploadConnection() override
    {
        m_endpoint->forget(this);
        if (m_slot)
            Q_EMIT m_endpoint->finished({*m_slot, {}, QStringLiteral("the program closed")});
    }

    // Cut at once to make room, answered already or not.
    void drop()
    {
        end(QStringLiteral("dropped to make room"));
        m_socket->abort();
        deleteLater();
    }

private:
    void read()
    {
        if (m_done)
            return;
        m_idle.start(kIdleLimit);
        m_reader.feed(m_socket->readAll());
        if (m_reader.state() == UploadRequestReader::State::failed) {
            respond(answer("400 Bad Request", m_allowedOrigin), m_reader.error());
            return;
        }
        if (m_reader.state() == UploadRequestReader::State::head)
            return;
        if (!m_headDone) {
            m_headDone = true;
            m_headDeadline.stop();
            if (!takeHead())
                return;
        }
        if (const std::optional<FileError> error = m_file.write(m_reader.takeBody())) {
            respond(answer("500 Internal Server Error", m_allowedOrigin), error->text());
            return;
        }
        if (m_reader.state() == UploadRequestReader::State::complete)
            save();
    }

    // False when the request was answered and the connection ends.
    bool takeHead()
    {
        const QByteArray target = m_reader.target();
        const QByteArray token =
            target.startsWith(kPathPrefix) ? target.mid(kPathPrefix.size()) : QByteArray();
        const std::optional<UploadSlot> slot = token.isEmpty() ? std::nullopt : m_endpoint->find(token);
        if (!slot) {
            respond(answer("404 Not Found", {}), {});
            return false;
        }
        if (m_reader.header("origin") != slot->origin) {
            respond(answer("403 Forbidden", {}), {});
            return false;
        }
        m_allowedOrigin = slot->origin;
        m_endpoint->prove(this);
        if (m_reader.method() == "OPTIONS") {
            respond(
                answer("204 No Content", m_allowedOrigin,
                       "Access-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: content-type\r\n"
                       "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 0\r\n"),
                {});
            return false;
        }
        if (m_reader.method() != "POST") {
            respond(answer("405 Method Not Allowed", m_allowedOrigin, "Allow: POST, OPTIONS\r\n"), {});
            return false;
        }
        if (m_reader.contentLength() != slot->size) {
            respond(answer("400 Bad Request", m_allowedOrigin), {});
            return false;
        }
        m_slot = m_endpoint->claim(token);
        if (!m_slot) {
            respond(answer("404 Not Found", {}), {}); // taken by another request meanwhile
            return false;
        }
        if (const std::optional<FileError> error = m_file.create(m_slot->folder, m_slot->name)) {
            respond(answer("500 Internal Server Error", m_allowedOrigin), error->text());
            return false;
        }
        return true;
    }

    void save()
    {
        // Forced to disk before it gets its name, so that a file under that name is whole.
        const CreatedFile saved = m_file.commitUnique(m_slot->name, true);
        if (!saved.ok()) {
            respond(answer("500 Internal Server Error", m_allowedOrigin), saved.error->text());
            return;
        }
        const UploadSlot slot = *std::exchange(m_slot, std::nullopt);
        respond(answer("201 Created", m_allowedOrigin), {});
        Q_EMIT m_endpoint->finished({slot, saved.path, {}});
    }

    void end(const QString &why)
    {
        if (!m_done)
            respond({}, why);
    }

    // Answers (when `bytes` is not empty) and closes; a claimed slot that saved nothing ends
    // with `error`.
    void respond(const QByteArray &bytes, const QString &error)
    {
        if (m_done)
            return;
        m_done = true;
        m_idle.stop();
        m_headDeadline.stop();
        m_file.discard();
        if (m_slot)
            Q_EMIT m_endpoint->finished({*std::exchange(m_slot, std::nullopt), {}, error});
        m_socket->disconnect(this);
        if (bytes.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_socket->abort();
            deleteLater();
            return;
        }
        // Gone once the answer is out (deleting the socket earlier would drop it), or after a
        // while when the page does not take it.
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        QTimer::singleShot(std::chrono::seconds(5), this, &QObject::deleteLater);
        // Closing with part of a refused body unread would reset the connection and could lose
        // the answer on its way: the answer goes out, our side is shut, and what the page still
        // sends is read and dropped until it closes too, or until it has sent kMaxDrained.
        connect(m_socket, &QIODevice::readyRead, this, [this] {
            m_drained += m_socket->readAll().size();
            if (m_drained > kMaxDrained) {
                m_socket->abort();
                deleteLater();
            }
        });
        connect(m_socket, &QIODevice::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() == 0)
                ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        });
        m_socket->write(bytes);
    }

    PageUploadEndpoint *m_endpoint;
    QTcpSocket *m_socket;
    UploadRequestReader m_reader;
    PartialFile m_file;
    QTimer m_idle;
    QTimer m_headDeadline;
    qint64 m_drained = 0;
    QByteArray m_allowedOrigin;
    std::optional<UploadSlot> m_slot; // claimed, not yet saved
    bool m_headDone = false;
    bool m_done = false;
};

void PageUploadEndpoint::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_unproven.size() >= kMaxUnproven)
            m_unproven.takeFirst()->drop();
        new UploadConnection(this, socket);
    }
}

PageUploadServer::PageUploadServer(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_endpoint(new PageUploadEndpoint)
{
    connect(m_endpoint, &PageUploadEndpoint::finished, this, &PageUploadServer::finished);
    m_endpoint->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_endpoint, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

PageUploadServer::~PageUploadServer()
{
    // Uploads still running end without a file; nothing here waits for that.
    disconnect(m_endpoint, nullptr, this, nullptr);
    QMetaObject::invokeMethod(m_endpoint, &PageUploadEndpoint::shutDown, Qt::QueuedConnection);
    m_thread->quit();
}

std::optional<QUrl> PageUploadServer::announce(const UploadSlot &slot)
{
    if (!m_port) {
        // Once per server, at its first download: listening takes well under a millisecond.
        QMetaObject::invokeMethod(
            m_endpoint, [endpoint = m_endpoint] { return endpoint->listen(); }, Qt::BlockingQueuedConnection,
            &m_port);
        if (!m_port)
            return std::nullopt;
    }
    const QByteArray token = newToken();
    if (!m_endpoint->add(token, slot))
        return std::nullopt;
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + QString::fromLatin1(kPathPrefix + token));
}

void PageUploadServer::setSlotLifetime(std::chrono::milliseconds lifetime)
{
    m_endpoint->setLifetime(int(lifetime.count()));
}

} // namespace tamsu

#include "page_upload_server.moc"
