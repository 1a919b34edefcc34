#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

namespace tamsu::test {

// The relay service on 127.0.0.1, as the phone link relies on it: rooms on "/ws/<room>" with the
// query keys "role" and "token"; "peer-joined" to the others when someone enters a room (and to
// the newcomer for each one already there), "peer-left" when someone leaves; text and binary
// frames passed on in order to the others of the same room.
class FakeRelay : public QObject {
    Q_OBJECT
public:
    struct Join {
        QString room;
        QString role;
        QString token;
    };

    explicit FakeRelay(QObject *parent = nullptr);
    ~FakeRelay() override;

    // "http://127.0.0.1:<port>", the value for TAMSU_RELAY.
    QString base() const;
    quint16 port() const { return m_tcp.serverPort(); }

    // Answers every upgrade with `status` and an empty body instead of 101; 0 accepts again.
    void setRefusal(int status) { m_refusal = status; }
    // Every upgrade request, in order (refused ones too), and the peers now in `room`.
    const QList<Join> &requests() const { return m_requests; }
    int members(const QString &room) const;
    int members(const QString &room, const QString &role) const;
    // Ends the connections of `role` in `room`: with a close frame, or by cutting TCP.
    void cut(const QString &room, const QString &role, bool abrupt = false);
    // Frames passed on so far (text and binary).
    qint64 forwardedFrames() const { return m_forwarded; }

Q_SIGNALS:
    void joined(const QString &room, const QString &role);
    void left(const QString &room, const QString &role);

private:
    struct Member {
        QPointer<QWebSocket> socket;
        QString role;
    };
    void onTcpConnection();
    void onUpgraded();
    void forward(QWebSocket *from, const std::function<void(QWebSocket *)> &send);

    QTcpServer m_tcp;
    QWebSocketServer m_ws;
    int m_refusal = 0;
    QList<Join> m_requests;
    QHash<QString, QList<Member>> m_rooms;
    qint64 m_forwarded = 0;
};

// A phone in a relay room: a Qt WebSocket client in the role "phone" that records what it is
// sent and speaks the phone's side of the protocol.
class FakePhone : public QObject {
    Q_OBJECT
public:
    // One file sent to the phone ("file-start", binary frames, "file-end").
    struct File {
        qint64 size = 0;
        int frames = 0;
        QByteArray bytes; // kept only while keepBytes is true
        QByteArray sha1;
        bool complete = false;
    };

    FakePhone(const FakeRelay &relay, QString room, QObject *parent = nullptr);

    void join();
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QWebSocket &socket() { return m_socket; }

    void send(const nlohmann::ordered_json &message);
    void get(const QString &id);
    // "put-start", the bytes in frames of `frameSize`, then "put-end" (unless `end` is false).
    void put(const QString &id, const std::optional<QString> &name, const QByteArray &bytes,
             int frameSize = 262144, bool end = true);

    // Every message in order: "text:<type>" or "binary:<size>".
    const QStringList &log() const { return m_log; }
    const QList<nlohmann::json> &messages() const { return m_messages; }
    // Text messages as they arrived on the wire.
    const QStringList &texts() const { return m_texts; }
    QList<nlohmann::json> messagesOfType(const QString &type) const;
    const std::map<QString, File> &files() const { return m_files; }
    // Ids of "put-saved" answers in order.
    QStringList saved() const;
    bool keepBytes = true;

private:
    void onText(const QString &text);
    void onBinary(const QByteArray &data);

    QUrl m_url;
    QWebSocket m_socket;
    QStringList m_log;
    QList<nlohmann::json> m_messages;
    QStringList m_texts;
    std::map<QString, File> m_files;
    QString m_receiving;
    std::unique_ptr<QCryptographicHash> m_hash;
};

} // namespace tamsu::test
