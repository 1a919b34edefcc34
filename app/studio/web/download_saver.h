#pragma once

#include "net/http_file_get.h"
#include "platform/web/cookie_source.h"
#include "platform/web/web_view_controller.h"
#include "studio/web/data_url.h"
#include "studio/web/page_upload_server.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tamsu {

// Saves what the studio's web views download into the Downloads folder under a safe,
// never-overwriting name, plays the download sound over "tamsu/native", and remembers
// the images it saved.
class DownloadSaver : public QObject {
    Q_OBJECT
public:
    // `cookies` may be null (no cookie header is sent then).
    explicit DownloadSaver(const CookieSource *cookies = nullptr, QObject *parent = nullptr);
    ~DownloadSaver() override;

    // A download a web view started: data: addresses are decoded, http(s) ones fetched
    // with the cookie store's cookies and written to their file as they arrive (under a
    // hidden name until whole); other schemes are ignored. Never fails.
    QCoro::Task<void> fromRequest(DownloadRequest request);
    // A data: address from the page; an image MIME type adds its extension to a name
    // that has none. Never fails.
    QCoro::Task<void> fromDataUrl(QString url, QString name);
    // The same for an address already decoded (on a worker, as the page-message road does).
    QCoro::Task<void> fromDecodedDataUrl(DecodedDataUrl decoded, QString name);
    // Creates a unique file in the Downloads folder and writes the bytes to it. Completes
    // with the failure's text, or nothing when saved (or when there is no Downloads folder).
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
    void setCookieSource(const CookieSource *cookies) { m_cookies = cookies; }
    // The longest an HTTP download may take, redirects included; 300 s unless a test
    // shortens it.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

private:
    QCoro::Task<HttpFileAnswer> fetch(QUrl url, QString folder, QString name);
    QByteArray cookieHeader(const QUrl &url) const;
    // A file saved whole: remembered when it is an image, and the sound plays.
    QCoro::Task<void> keep(QString path, bool image);
    void onUploadFinished(const UploadOutcome &outcome);

    const CookieSource *m_cookies;
    QStringList m_savedImagePaths;
    QList<QPointer<BackgroundFileGet>> m_inFlight;
    PageUploadServer *m_uploads = nullptr; // made with the first page upload
    std::chrono::milliseconds m_requestTimeout{std::chrono::seconds(300)};
};

} // namespace tamsu
