#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace tamsu {

// What saving one download came to: the saved file, or why it failed.
struct InAppDownloadResult {
    QString path;     // set when saved
    QString mimeType; // of the saved file
    QString error;    // set when it failed

    bool ok() const { return error.isEmpty(); }
    static InAppDownloadResult failure(QString why) { return {{}, {}, std::move(why)}; }
};

// A data: address taken apart: its MIME type and bytes, or why it could not be.
struct DecodedDataAddress {
    QString mimeType;
    QByteArray bytes;
    QString error; // "Failed to parse data URL: " and the cause
    QString cause;
};

// Decodes a data: address: the MIME type before the first ";" of its header (every
// ";base64" left out; "application/octet-stream" when empty), the Base64 text after the
// first "," with all white space removed. Failures read "Failed to parse data URL: " and
// the cause.
DecodedDataAddress decodeDataAddress(const QString &address);

// Saves the in-app browser's downloads into the "Tamsu" folder of the documents folder
// under a fresh "tamsu_..." name, and images also into the photo library's "Tamsu" album.
class InAppDownloadSaver : public QObject {
    Q_OBJECT
public:
    explicit InAppDownloadSaver(QObject *parent = nullptr);
    ~InAppDownloadSaver() override;

    // The folder downloads go to; nothing when the platform names no documents folder.
    static std::optional<QString> folder();
    static QString albumName() { return QStringLiteral("Tamsu"); }

    QCoro::Task<InAppDownloadResult> saveDataAddress(QString address);
    // A plain GET (no cookies, the HTTP client's own user agent), streamed to disk as it
    // arrives. Any status but 200 fails.
    QCoro::Task<InAppDownloadResult> saveFromWeb(QUrl url);

    // A transfer that receives nothing for this long fails; 60 s unless a test shortens it.
    void setInactivityTimeout(std::chrono::milliseconds timeout) { m_inactivityTimeout = timeout; }

private:
    QCoro::Task<InAppDownloadResult> addToAlbum(InAppDownloadResult saved);

    std::chrono::milliseconds m_inactivityTimeout{std::chrono::seconds(60)};
};

} // namespace tamsu
