#pragma once

#include "platform/web/web_download.h"
#include "studio/web/data_url.h"
#include "studio/web/page_upload_server.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tamsu {

class PartialFile;

// The snack bar's text for a download that failed.
QString downloadFailureText(const QString &name, const QString &reason);

// Saves what the studio's web views download into the Downloads folder under a safe,
// never-overwriting name, plays the download sound over "tamsu/native", and remembers
// the images it saved. A download that fails leaves nothing behind and is reported
// (`failed`) for the user to see.
class DownloadSaver : public QObject {
    Q_OBJECT
public:
    explicit DownloadSaver(QObject *parent = nullptr);
    ~DownloadSaver() override;

    // A download a web view offers; answered before this returns. An http(s) one is kept
    // going in the engine, which writes it under a hidden name in the Downloads folder; once
    // whole it takes its own name. A data: address is decoded here (fromDataUrl); other
    // schemes are declined.
    void fromDownload(WebDownload *download);
    // A data: address from the page; an image MIME type adds its extension to a name
    // that has none. A failure is reported (`failed`).
    QCoro::Task<void> fromDataUrl(QString url, QString name);
    // The same for an address already decoded (on a worker, as the page-message road does).
    QCoro::Task<void> fromDecodedDataUrl(DecodedDataUrl decoded, QString name);
    // Creates a unique file in the Downloads folder and writes the bytes to it. Completes
    // with the failure's text, or nothing when saved.
    // The bytes are let go of on a worker; pass them by move so that no other copy is last.
    QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString name, std::optional<QString> mime);
    // A file the studio page makes and is about to post to the program's loopback endpoint
    // (PageUploadServer): `size` bytes from a page of `origin`. The address to post them
    // to, or nothing when the download cannot be taken (no Downloads folder, a size out of
    // bounds, too many at once). The name and MIME type count as for fromDataUrl.
    std::optional<QUrl> announceUpload(QString name, const QString &mime, qint64 size,
                                       const QByteArray &origin);
    // The saved images that still exist, each once, in the order of saving.
    QCoro::Task<QStringList> sessionImages() const;

    const QStringList &savedImagePaths() const { return m_savedImagePaths; }
    // The longest a web download may take; 300 s unless a test shortens it. It is
    // cancelled then.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

Q_SIGNALS:
    // A download came to nothing: the file's name and why, in a few words.
    void failed(const QString &name, const QString &reason);

private:
    struct Running {
        std::shared_ptr<PartialFile> file;
        QString name;
        bool image = false;
        bool timedOut = false;
    };

    void follow(WebDownload *download, Running running);
    void onDownloadEnded(WebDownload *download, WebDownload::End end, const QString &reason);
    // Gives the engine's whole file its own name.
    QCoro::Task<void> commit(Running running);
    // A file saved whole: remembered when it is an image, and the sound plays.
    QCoro::Task<void> keep(QString path, bool image);
    void fail(const QString &name, const QString &reason);
    void onUploadFinished(const UploadOutcome &outcome);

    QStringList m_savedImagePaths;
    QHash<WebDownload *, Running> m_running;
    PageUploadServer *m_uploads = nullptr; // made with the first page upload
    std::chrono::milliseconds m_requestTimeout{std::chrono::seconds(300)};
};

} // namespace tamsu
