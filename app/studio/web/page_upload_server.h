#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QThread;

namespace tamsu {

// One download that the studio page announced before it sends the bytes.
struct UploadSlot {
    QString folder;    // where the file goes
    QString name;      // a plain file name (safeFileName)
    QString mime;      // as the page gave it, for the caller
    qint64 size = 0;   // the upload must be exactly this long
    QByteArray origin; // the only origin whose request is taken, e.g. "https://example.com"
};

// What became of an announced upload.
struct UploadOutcome {
    UploadSlot slot;
    QString path;  // the saved file
    QString error; // set when nothing was saved
};

class PageUploadEndpoint;

// The road of the studio page's own downloads (files it makes as blobs): the page announces
// one through the page bridge and gets a one-time address on a loopback port of this program,
// to which it posts the bytes, so that they cross at the speed of a local connection instead
// of in text slices through the web channel. All the network and disk work runs on a thread
// of its own; the UI thread only announces and hears the outcome.
//
// What is taken: only 127.0.0.1, only the announced address (an unguessable one-time token in
// its path), only a request that carries the announced origin, only a body of the announced
// length, only once. Preflight requests are answered for that origin alone. Any local program
// may connect, so a connection gets 5 s to show its request head, and of those that have not
// shown one for an announced slot only the 16 newest are kept: none can hold the page's upload
// out. What follows a refused request is read and dropped up to 4 MiB. The bytes go to a
// hidden partial file in the announced folder that takes the first free form of the announced
// name once whole; anything cut or refused leaves no file.
class PageUploadServer : public QObject {
    Q_OBJECT
public:
    explicit PageUploadServer(QObject *parent = nullptr);
    ~PageUploadServer() override;

    // Opens a slot; the address to post the bytes to, or nothing when the endpoint cannot
    // listen or too many slots are open. `finished` follows once for every slot.
    std::optional<QUrl> announce(const UploadSlot &slot);
    // How long a slot waits for its upload to begin (60 s unless a test shortens it).
    void setSlotLifetime(std::chrono::milliseconds lifetime);

    static constexpr int kMaxOpenSlots = 16;

Q_SIGNALS:
    void finished(const tamsu::UploadOutcome &outcome);

private:
    QThread *m_thread;
    PageUploadEndpoint *m_endpoint;
    quint16 m_port = 0;
};

} // namespace tamsu
