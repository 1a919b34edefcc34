#pragma once

#include "platform/web/cookie_source.h"
#include "platform/web/web_view_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <optional>

class QNetworkAccessManager;

namespace tamsu {

// Saves what the studio's web views download into the Downloads folder under a safe,
// never-overwriting name, plays the download sound over "tamsu/native", and remembers
// the images it saved.
class DownloadSaver : public QObject {
    Q_OBJECT
public:
    // `cookies` may be null (no cookie header is sent then).
    explicit DownloadSaver(const CookieSource *cookies = nullptr, QObject *parent = nullptr);

    QCoro::Task<void> fromRequest(DownloadRequest request);
    QCoro::Task<void> fromDataUrl(QString url, QString name);
    QCoro::Task<QStringList> sessionImages() const;

    const QStringList &savedImagePaths() const { return m_savedImagePaths; }
    void setCookieSource(const CookieSource *cookies) { m_cookies = cookies; }

private:
    const CookieSource *m_cookies;
    QStringList m_savedImagePaths;
};

} // namespace tamsu
