#pragma once

// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QCoro/QCoroTask>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

#include "studio/phone/phone_message.h"
#include "studio/phone/relay.h"
#include "studio/phone/send_lock.h"
#include "studio/phone/shared_file.h"
#include "utils/clock.h"

namespace tamsu {

class WebSocketConnection;
struct WebSocketMessage;

// The computer's side of the phone link. It joins a room of the relay in the role "pc" and
// keeps that connection up until disposed (reconnecting after every failure), reports a
// one-line status, offers the selected files, sends a file when the phone asks for it, and
// streams what the phone sends into the receive folder.
//
// Made through create(): the connect loop and a file going out keep the client alive while
// they run, so its owner may let go of it right after dispose().
class PcLink : public std::enable_shared_from_this<PcLink> {
public:
    using FilesCallback = std::function<SharedFiles()>;
    using TextCallback = std::function<void(const QString &text)>;

    static constexpr std::chrono::milliseconds kPingInterval{25000};
    static constexpr std::chrono::milliseconds kRetryAfterLoss{3000};
    static constexpr std::chrono::milliseconds kRetryAfterRefusal{15000};
    static constexpr qsizetype kChunkSize = 262144;
    // After this many chunks of a file the send lets the event loop run once.
    static constexpr int kChunksPerTurn = 8;

    static inline const QString kConnecting = QStringLiteral("Connecting\u2026");
    static inline const QString kScanQr = QStringLiteral("Scan the QR code with your phone");
    static inline const QString kPhoneConnected = QStringLiteral("Phone connected");
    static inline const QString kRefused =
        QStringLiteral("Send to phone isn't available for this sign-in yet. Retrying\u2026");
    static inline const QString kNoInternet = QStringLiteral("No internet connection. Retrying\u2026");

    // `token` is the backend token (never empty); `clock` drives the reconnect waits, the ping and
    // the handshake's time-outs; `connectOptions` reach the relay socket (tests set TLS there).
    static std::shared_ptr<PcLink> create(FilesCallback files, TextCallback onStatus, TextCallback onReceived,
                                          QString receiveDir, QString token, Clock &clock = Clock::system(),
                                          RelayConnectOptions connectOptions = {});
    ~PcLink();
    PcLink(const PcLink &) = delete;
    PcLink &operator=(const PcLink &) = delete;

    // Starts the connect loop and returns at once.
    void start();
    // The phone page address of this client's room: the text of the QR code.
    QString phoneUrl() const;
    // Sends the offer of this moment; without a connection nothing is sent.
    void sendOffer();
    // Ends the link: no further status, the connection closed, a half-received file deleted.
    QCoro::Task<void> dispose();

    const QString &roomId() const { return m_roomId; }
    bool connected() const { return m_socket != nullptr; }
    bool disposed() const { return m_disposed; }

private:
    // One file being received from the phone.
    struct Incoming {
        QString id;
        QString path;
        std::unique_ptr<QFile> sink;
        bool writeFailed = false;
    };
    class Pause;

    PcLink(FilesCallback files, TextCallback onStatus, TextCallback onReceived, QString receiveDir,
           QString token, Clock &clock, RelayConnectOptions connectOptions);

    QCoro::Task<void> loop();
    void status(const QString &text);
    QCoro::Task<void> onMessage(WebSocketMessage message);
    void sendJson(const nlohmann::ordered_json &message);
    QCoro::Task<void> sendFile(QString id);
    QCoro::Task<void> writeFile(std::shared_ptr<WebSocketConnection> socket,
                                std::shared_ptr<SharedFile> file);
    QCoro::Task<void> startIncoming(PhoneMessage message);
    void finishIncoming(const std::optional<QString> &id);
    void discardIncoming();
    void armPing();
    void wakePause();

    FilesCallback m_files;
    TextCallback m_onStatus;
    TextCallback m_onReceived;
    QString m_receiveDir;
    QString m_token;
    Clock &m_clock;
    RelayConnectOptions m_connectOptions;
    QString m_roomId;
    std::shared_ptr<WebSocketConnection> m_socket;
    bool m_started = false;
    bool m_disposed = false;
    SendLock m_sendLock;
    std::optional<Incoming> m_incoming;
    std::unique_ptr<Clock::Timer> m_pingTimer;
    // The loop's reconnect wait, which dispose() ends early.
    std::coroutine_handle<> m_paused;
    std::unique_ptr<Clock::Timer> m_pauseTimer;
};

} // namespace tamsu
