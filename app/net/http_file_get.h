#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QThread;

namespace tamsu {

// What one GET of a download came to.
struct HttpFileAnswer {
    QString error; // set when no whole answer arrived, or its file could not be written
    int status = 0;
    QByteArray location;
    std::optional<QString> contentType;
    QString path; // the saved file of a successful answer that arrived whole
};

class HttpFileGetWorker;

// One HttpGet on a thread of its own: the body of a successful (2xx) answer streams into a
// hidden partial file in `folder` as it arrives, and takes the first free form of `name`
// there once whole; any other answer's body is dropped as it arrives. So neither the network
// nor the disk holds up the UI thread, memory stays bounded whatever the body's size, and a
// body that broke off leaves no file. Lives on the UI thread and reports there.
class BackgroundFileGet : public QObject {
    Q_OBJECT
public:
    // `fields` as for HttpGet; `name` is a plain file name (safeFileName).
    BackgroundFileGet(QUrl url, QByteArrayList fields, QString folder, QString name);
    // Aborts an exchange still running; its thread ends on its own.
    ~BackgroundFileGet() override;

    // `finished` follows, always later on the event loop.
    void start();
    // Ends the exchange with the given error (its partial file is removed).
    void abort(const QString &why);

Q_SIGNALS:
    void finished(const tamsu::HttpFileAnswer &answer);

private:
    QThread *m_thread;
    HttpFileGetWorker *m_worker;
};

} // namespace tamsu
