#pragma once

#include "platform/web/web_download.h"

#include <QFile>
#include <QTimer>

namespace tamsu::test {

// A web download driven by the test as the engine drives its own: while it arrives the bytes
// go to a file of its own beside the accepted path, which they replace once whole; when it
// ends otherwise that file goes. A cancel of an accepted download ends it on the event loop.
class FakeWebDownload : public WebDownload {
public:
    explicit FakeWebDownload(QUrl url, QString suggested = {}, QString mime = {})
        : m_url(std::move(url))
        , m_suggested(std::move(suggested))
        , m_mime(std::move(mime))
    {
    }

    QUrl url() const override { return m_url; }
    QString suggestedFileName() const override { return m_suggested; }
    QString mimeType() const override { return m_mime; }
    void accept(const QString &path) override { acceptedPath = path; }
    void cancel() override
    {
        ++cancels;
        if (acceptedPath.isEmpty())
            end(End::cancelled, {});
        else
            QTimer::singleShot(0, this, [this] { end(End::cancelled, {}); });
    }

    // Some bytes arrived.
    void receive(const QByteArray &bytes)
    {
        QFile file(arrivingPath());
        if (file.open(QIODevice::Append))
            file.write(bytes);
        Q_EMIT progress(file.size(), -1);
    }
    // The last bytes arrived: the file takes the accepted path.
    void complete(const QByteArray &bytes = {})
    {
        receive(bytes);
        QFile::remove(acceptedPath);
        QFile::rename(arrivingPath(), acceptedPath);
        end(End::completed, {});
    }
    void interrupt(const QString &reason) { end(End::interrupted, reason); }

    QString arrivingPath() const { return acceptedPath + QStringLiteral(".arriving"); }

    QString acceptedPath;
    int cancels = 0;
    bool ended = false;

private:
    void end(End how, const QString &reason)
    {
        if (ended)
            return;
        ended = true;
        if (how != End::completed)
            QFile::remove(arrivingPath());
        Q_EMIT finished(how, reason);
    }

    QUrl m_url;
    QString m_suggested;
    QString m_mime;
};

} // namespace tamsu::test
