#include "support/fake_relay.h"

#include <QTcpSocket>
#include <QUrlQuery>

namespace tamsu::test {

namespace {

// dump() without an indent gives one line with no spaces, such as {"type":"peer-joined"}.
QByteArray compact(const nlohmann::ordered_json &message)
{
    return QByteArray::fromStdString(message.dump());
}

QString roomOf(const QUrl &url)
{
    const QString path = url.path();
    // "/ws/kitchen" gives "kitchen". Any other path gives the empty room, so such peers all share
    // one room.
    return path.startsWith(QLatin1String("/ws/")) ? path.mid(4) : QString();
}

} // namespace

FakeRelay::FakeRelay(QObject *parent)
    : QObject(parent)
    , m_ws(QStringLiteral("relay"), QWebSocketServer::NonSecureMode)
{
    // Port 0 lets the system pick a free port, and port() reads back the one it chose.
    m_tcp.listen(QHostAddress::LocalHost, 0);
    connect(&m_tcp, &QTcpServer::newConnection, this, &FakeRelay::onTcpConnection);
    connect(&m_ws, &QWebSocketServer::newConnection, this, &FakeRelay::onUpgraded);
}

FakeRelay::~FakeRelay()
{
    for (QList<Member> &room : m_rooms) {
        for (Member &member : room) {
            // Qt's WebSocket server hands its sockets over without a parent: they are ours.
            if (member.socket) {
                // Disconnecting first keeps the socket's disconnected handler from running during
                // abort(), since that handler edits `m_rooms` and emits left() while this object
                // is being torn down.
                member.socket->disconnect(this);
                member.socket->abort();
                delete member.socket;
            }
        }
    }
}

QString FakeRelay::base() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

int FakeRelay::members(const QString &room) const
{
    // value() answers an empty list for an unknown room without inserting it, so the count is 0.
    return int(m_rooms.value(room).size());
}

int FakeRelay::members(const QString &room, const QString &role) const
{
    int count = 0;
    for (const Member &member : m_rooms.value(room))
        count += member.role == role ? 1 : 0;
    return count;
}

void FakeRelay::cut(const QString &room, const QString &role, bool abrupt)
{
    // Only the sockets are ended here. The disconnected handler in onUpgraded removes the members
    // and tells the rest of the room.
    for (const Member &member : m_rooms.value(room)) {
        if (member.role != role || !member.socket)
            continue;
        if (abrupt)
            member.socket->abort();
        else
            member.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
}

// The head of each request is looked at before Qt's server takes the connection over, so the
// relay can refuse with any status, as a real relay refuses a token it does not accept.
void FakeRelay::onTcpConnection()
{
    while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
        // The connection handle lives in a shared pointer so the lambda can disconnect itself once
        // the head is whole. After that, readyRead no longer reaches this code, and the WebSocket
        // server reads the socket alone.
        auto check = std::make_shared<QMetaObject::Connection>();
        *check = connect(socket, &QTcpSocket::readyRead, this, [this, socket, check] {
            // peek() leaves the bytes in the socket, so handleConnection() later still reads the
            // whole request. Until the blank line ending the head has arrived, each readyRead
            // simply waits for more.
            const QByteArray seen = socket->peek(64 * 1024);
            const qsizetype end = seen.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            disconnect(*check);
            // A request line such as "GET /ws/r?role=phone&token=t HTTP/1.1" splits on spaces.
            // Item 1 is the target, and it is empty when the line has fewer parts.
            const QList<QByteArray> requestLine = seen.left(seen.indexOf("\r\n")).split(' ');
            const QUrl url(QString::fromLatin1(requestLine.value(1)));
            const QUrlQuery query(url);
            m_requests.append({roomOf(url), query.queryItemValue(QStringLiteral("role"), QUrl::FullyDecoded),
                               query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)});
            // The request is recorded before this check, so refused upgrades appear in requests()
            // too. The socket is deleted only once the refusal has gone out and the peer has
            // disconnected.
            if (m_refusal != 0) {
                socket->write("HTTP/1.1 " + QByteArray::number(m_refusal) +
                              " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                return;
            }
            m_ws.handleConnection(socket);
        });
    }
}

void FakeRelay::onUpgraded()
{
    while (QWebSocket *socket = m_ws.nextPendingConnection()) {
        const QUrl url = socket->requestUrl();
        const QString room = roomOf(url);
        const QString role = QUrlQuery(url).queryItemValue(QStringLiteral("role"));
        const QByteArray joinedMessage = compact({{"type", "peer-joined"}});
        // m_rooms[room] creates the room on first use. Each live member and the newcomer both get
        // "peer-joined": with two already present, the newcomer receives two and each of the
        // others one.
        for (const Member &member : std::as_const(m_rooms[room])) {
            if (!member.socket)
                continue;
            member.socket->sendTextMessage(QString::fromUtf8(joinedMessage));
            socket->sendTextMessage(QString::fromUtf8(joinedMessage));
        }
        // Appending after the loop keeps the newcomer from announcing itself to itself.
        m_rooms[room].append({socket, role});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            forward(socket, [&text](QWebSocket *to) { to->sendTextMessage(text); });
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &data) {
            forward(socket, [&data](QWebSocket *to) { to->sendBinaryMessage(data); });
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, room, role] {
            // The removal also drops members whose socket pointer has gone null. Every remaining
            // member then gets "peer-left". The socket is deleted later because this runs inside
            // its own signal.
            QList<Member> &members = m_rooms[room];
            members.removeIf(
                [socket](const Member &member) { return member.socket == socket || !member.socket; });
            for (const Member &member : std::as_const(members))
                member.socket->sendTextMessage(QString::fromUtf8(compact({{"type", "peer-left"}})));
            socket->deleteLater();
            Q_EMIT left(room, role);
        });
        Q_EMIT joined(room, role);
    }
}

// Scans all rooms for the one holding `from`. The frame goes to each other live member of that
// room, and the count rises once per recipient, so one frame reaching two peers adds 2. A sender
// found in no room sends nothing.
void FakeRelay::forward(QWebSocket *from, const std::function<void(QWebSocket *)> &send)
{
    for (const QList<Member> &members : std::as_const(m_rooms)) {
        bool here = false;
        for (const Member &member : members)
            here = here || member.socket == from;
        if (!here)
            continue;
        for (const Member &member : members) {
            if (member.socket && member.socket != from) {
                send(member.socket);
                ++m_forwarded;
            }
        }
        return;
    }
}

FakePhone::FakePhone(const FakeRelay &relay, QString room, QObject *parent)
    : QObject(parent)
    , m_url(relay.base().replace(QLatin1String("http://"), QLatin1String("ws://")) + QStringLiteral("/ws/") +
            room + QStringLiteral("?role=phone"))
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &FakePhone::onText);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &FakePhone::onBinary);
}

void FakePhone::join()
{
    // Opening is asynchronous: isConnected() turns true only after the handshake completes on the
    // event loop.
    m_socket.open(m_url);
}

void FakePhone::send(const nlohmann::ordered_json &message)
{
    m_socket.sendTextMessage(QString::fromUtf8(compact(message)));
}

void FakePhone::get(const QString &id)
{
    send({{"type", "get"}, {"id", id.toStdString()}});
}

void FakePhone::put(const QString &id, const std::optional<QString> &name, const QByteArray &bytes,
                    int frameSize, bool end)
{
    nlohmann::ordered_json start{{"type", "put-start"}, {"id", id.toStdString()}};
    if (name)
        start["name"] = name->toStdString();
    send(start);
    // With 600000 bytes and the default frameSize of 262144, the frames hold 262144, 262144 and
    // 75712 bytes. Empty bytes send only the text messages. frameSize has to be positive for the
    // offset to advance.
    for (qsizetype offset = 0; offset < bytes.size(); offset += frameSize)
        m_socket.sendBinaryMessage(bytes.mid(offset, frameSize));
    if (end)
        send({{"type", "put-end"}, {"id", id.toStdString()}});
}

QList<nlohmann::json> FakePhone::messagesOfType(const QString &type) const
{
    QList<nlohmann::json> found;
    for (const nlohmann::json &message : m_messages) {
        // Keeps messages in arrival order, comparing the "type" field against `type`.
        if (message.value("type", std::string()) == type.toStdString())
            found.append(message);
    }
    return found;
}

QStringList FakePhone::saved() const
{
    QStringList ids;
    for (const nlohmann::json &message : messagesOfType(QStringLiteral("put-saved")))
        ids << QString::fromStdString(message.value("id", std::string()));
    return ids;
}

void FakePhone::onText(const QString &text)
{
    // With exceptions off, bad text parses to a discarded value. It is still logged and stored,
    // with an empty type and id.
    const nlohmann::json message = nlohmann::json::parse(text.toStdString(), nullptr, false);
    const QString type =
        message.is_object() ? QString::fromStdString(message.value("type", std::string())) : QString();
    m_log << QStringLiteral("text:") + type;
    m_texts << text;
    m_messages.append(message);
    const QString id =
        message.is_object() ? QString::fromStdString(message.value("id", std::string())) : QString();
    // A "file-start" restarts the entry for its id and starts a fresh hash. A "file-end" completes
    // a file only when its id is the one being received, so any other "file-end" is recorded and
    // otherwise ignored.
    if (type == QLatin1String("file-start")) {
        m_receiving = id;
        m_files[id] = File{};
        m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha1);
    } else if (type == QLatin1String("file-end") && id == m_receiving && m_hash) {
        File &file = m_files[id];
        file.sha1 = m_hash->result();
        file.complete = true;
        m_receiving.clear();
        m_hash.reset();
    }
}

void FakePhone::onBinary(const QByteArray &data)
{
    m_log << QStringLiteral("binary:") + QString::number(data.size());
    // Binary frames outside a started file appear only in the log.
    if (m_receiving.isEmpty() || !m_hash)
        return;
    File &file = m_files[m_receiving];
    file.size += data.size();
    ++file.frames;
    m_hash->addData(data);
    // `keepBytes` is read for each frame, so changing it mid-file keeps only part of the bytes.
    if (keepBytes)
        file.bytes += data;
}

} // namespace tamsu::test
