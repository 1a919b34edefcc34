#include "platform/web/engine_download.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaEnum>
#include <QWebEngineDownloadRequest>

namespace tamsu {

namespace {

// The downloads being followed, by the engine's id.
QHash<quint32, EngineDownload *> &following()
{
    static QHash<quint32, EngineDownload *> s_following;
    return s_following;
}

// Where the engine keeps a download while it arrives, before it takes the accepted path.
QString enginePartialPath(const QString &path)
{
    return path + QStringLiteral(".download");
}

} // namespace

EngineDownload::EngineDownload(QWebEngineDownloadRequest *request)
    : WebDownload(request)
    , m_request(request)
    , m_id(request->id())
{
    following().insert(m_id, this);
    watch();
}

EngineDownload::~EngineDownload()
{
    following().remove(m_id);
}

bool EngineDownload::takeResumed(QWebEngineDownloadRequest *request)
{
    EngineDownload *download = following().value(request->id());
    if (!download || download->m_ended || download->m_path.isEmpty())
        return false;
    // The earlier request stays with the profile: deleting it would end the engine's download.
    disconnect(download->m_request, nullptr, download, nullptr);
    download->m_request = request;
    download->setParent(request);
    download->watch();
    download->accept(download->m_path);
    return true;
}

void EngineDownload::watch()
{
    connect(m_request, &QWebEngineDownloadRequest::receivedBytesChanged, this,
            [this] { Q_EMIT progress(m_request->receivedBytes(), m_request->totalBytes()); });
    connect(m_request, &QWebEngineDownloadRequest::stateChanged, this, &EngineDownload::onStateChanged);
}

QUrl EngineDownload::url() const
{
    return m_request->url();
}

QString EngineDownload::suggestedFileName() const
{
    return m_request->suggestedFileName();
}

QString EngineDownload::mimeType() const
{
    return m_request->mimeType();
}

void EngineDownload::accept(const QString &path)
{
    if (m_request->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    const QFileInfo target(path);
    m_path = target.absoluteFilePath();
    m_request->setDownloadDirectory(target.absolutePath());
    m_request->setDownloadFileName(target.fileName());
    m_request->accept();
}

QString EngineDownload::interruptionReason() const
{
    // Qt 6.4 names only some of the engine's reasons and calls the rest (a body cut short of its
    // length among them) a cancel by the user; nobody cancelled unless we did.
    const QWebEngineDownloadRequest::DownloadInterruptReason reason = m_request->interruptReason();
    const bool named = QMetaEnum::fromType<QWebEngineDownloadRequest::DownloadInterruptReason>().valueToKey(
                           reason) != nullptr;
    if (!named || (reason == QWebEngineDownloadRequest::UserCanceled && !m_cancelled))
        return QStringLiteral("the transfer broke off");
    return m_request->interruptReasonString();
}

void EngineDownload::cancel()
{
    m_cancelled = true;
    const QWebEngineDownloadRequest::DownloadState state = m_request->state();
    if (state == QWebEngineDownloadRequest::DownloadInterrupted)
        end(End::interrupted, interruptionReason());
    // The engine reports the state change (queued for one in progress).
    m_request->cancel();
}

void EngineDownload::settleOffer()
{
    if (m_request->state() == QWebEngineDownloadRequest::DownloadRequested)
        cancel();
}

void EngineDownload::onStateChanged()
{
    switch (m_request->state()) {
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
        return;
    case QWebEngineDownloadRequest::DownloadCompleted:
        end(End::completed, {});
        return;
    case QWebEngineDownloadRequest::DownloadCancelled:
        end(End::cancelled, {});
        return;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        end(End::interrupted, interruptionReason());
        return;
    }
}

void EngineDownload::end(End how, const QString &reason)
{
    if (m_ended)
        return;
    m_ended = true;
    if (how != End::completed)
        removeWhatWasWritten();
    Q_EMIT finished(how, reason);
    m_request->deleteLater();
}

void EngineDownload::removeWhatWasWritten() const
{
    if (m_path.isEmpty())
        return;
    // An interrupted download keeps its partial file for a resume that never comes.
    QFile::remove(enginePartialPath(m_path));
    QFile::remove(m_path);
}

} // namespace tamsu
