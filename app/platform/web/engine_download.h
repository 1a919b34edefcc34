#pragma once

#include "platform/web/web_download.h"

#include <QPointer>

class QWebEngineDownloadRequest;

namespace tamsu {

// A download of Qt WebEngine, offered as a WebDownload. It lives as its request's child and
// lets the request go (both end) soon after it finished.
class EngineDownload : public WebDownload {
    Q_OBJECT
public:
    explicit EngineDownload(QWebEngineDownloadRequest *request);
    ~EngineDownload() override;

    // The engine offers a download anew (same id, another request that takes over its
    // reports) when it resumes one whose connection broke off. True when it is one followed
    // here: it goes on into the same file, and nobody is asked again.
    static bool takeResumed(QWebEngineDownloadRequest *request);

    QUrl url() const override;
    QString suggestedFileName() const override;
    QString mimeType() const override;
    void accept(const QString &path) override;
    void cancel() override;

    // After the offer: a download nobody accepted is cancelled.
    void settleOffer();

private:
    void watch();
    void onStateChanged();
    void end(End how, const QString &reason);
    QString interruptionReason() const;
    void removeWhatWasWritten() const;

    QWebEngineDownloadRequest *m_request;
    quint32 m_id;
    QString m_path;
    bool m_ended = false;
    bool m_cancelled = false;
};

} // namespace tamsu
