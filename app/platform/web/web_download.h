#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace tamsu {

// A download that the web engine started for a page, with the page's own request (method,
// body, cookies per hop, redirects, content coding). Whoever it is offered to accepts it
// into a file path or cancels it before the offer returns; an offer left unanswered is
// cancelled. It ends exactly once, with `finished`, and is gone soon after.
class WebDownload : public QObject {
    Q_OBJECT
public:
    enum class End { completed, interrupted, cancelled };
    Q_ENUM(End)

    using QObject::QObject;

    virtual QUrl url() const = 0;
    // The engine's name for the file (from Content-Disposition or the address); may be empty.
    virtual QString suggestedFileName() const = 0;
    // The answer's MIME type; empty when unknown.
    virtual QString mimeType() const = 0;
    // The engine writes the answer, decoded, to `path` and ends with `completed` once it is
    // whole there. Whatever it wrote is removed when it ends otherwise.
    virtual void accept(const QString &path) = 0;
    // Stops the download; a download that was not accepted ends at once.
    virtual void cancel() = 0;

Q_SIGNALS:
    // `total` is -1 while unknown.
    void progress(qint64 received, qint64 total);
    // `reason` says why an interrupted download ended (the engine's words).
    void finished(tamsu::WebDownload::End end, const QString &reason);
};

} // namespace tamsu
