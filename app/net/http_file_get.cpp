#include "net/http_file_get.h"

#include "net/http_get.h"
#include "utils/partial_file.h"

#include <QThread>

#include <memory>

namespace tamsu {

// Runs on the download's thread.
class HttpFileGetWorker : public QObject {
    Q_OBJECT
public:
    HttpFileGetWorker(QUrl url, QByteArrayList fields, QString folder, QString name)
        : m_url(std::move(url))
        , m_fields(std::move(fields))
        , m_folder(std::move(folder))
        , m_name(std::move(name))
    {
    }

    // Made here, so that the exchange and its socket belong to this thread.
    void start()
    {
        m_get = std::make_unique<HttpGet>(m_url, m_fields);
        connect(m_get.get(), &HttpGet::bodyArrived, this, &HttpFileGetWorker::takeBody);
        connect(m_get.get(), &HttpGet::finished, this, &HttpFileGetWorker::end);
        m_get->start();
    }
    void abort(const QString &why)
    {
        if (m_get)
            m_get->abort(why);
    }

Q_SIGNALS:
    void finished(const tamsu::HttpFileAnswer &answer);

private:
    bool successful() const
    {
        const int status = m_get->answer().status();
        return status >= 200 && status <= 299;
    }

    void takeBody()
    {
        const QByteArray bytes = m_get->takeBody();
        if (!successful() || m_failed)
            return; // dropped: nothing is saved of another answer
        std::optional<FileError> error = openFile();
        if (!error)
            error = m_file.write(bytes);
        if (error) {
            m_failed = true;
            m_get->abort(error->text());
        }
    }

    std::optional<FileError> openFile()
    {
        if (m_file.isOpen())
            return std::nullopt;
        return m_file.create(m_folder, m_name);
    }

    void end()
    {
        const HttpAnswerReader &reply = m_get->answer();
        HttpFileAnswer answer;
        answer.error = m_get->error();
        answer.status = reply.status();
        answer.location = reply.header("location").value_or(QByteArray());
        if (const std::optional<QByteArray> type = reply.header("content-type"))
            answer.contentType = QString::fromLatin1(*type);
        if (answer.error.isEmpty() && successful()) {
            // An empty body gives an empty file. Forced to disk before it gets its name, so
            // that a file under that name is whole even after a power cut.
            std::optional<FileError> error = openFile();
            CreatedFile saved = error ? CreatedFile{{}, error} : m_file.commitUnique(m_name, true);
            if (saved.ok())
                answer.path = saved.path;
            else
                answer.error = saved.error->text();
        }
        m_file.discard();
        Q_EMIT finished(answer);
    }

    QUrl m_url;
    QByteArrayList m_fields;
    std::unique_ptr<HttpGet> m_get;
    QString m_folder;
    QString m_name;
    PartialFile m_file;
    bool m_failed = false;
};

BackgroundFileGet::BackgroundFileGet(QUrl url, QByteArrayList fields, QString folder, QString name)
    : m_thread(new QThread)
    , m_worker(new HttpFileGetWorker(std::move(url), std::move(fields), std::move(folder), std::move(name)))
{
    connect(m_worker, &HttpFileGetWorker::finished, this, &BackgroundFileGet::finished);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

BackgroundFileGet::~BackgroundFileGet()
{
    // The worker and its thread go once it has stopped; nothing here waits for that.
    abort(QStringLiteral("the download was cancelled"));
    m_thread->quit();
}

void BackgroundFileGet::start()
{
    QMetaObject::invokeMethod(m_worker, &HttpFileGetWorker::start, Qt::QueuedConnection);
}

void BackgroundFileGet::abort(const QString &why)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, why] { worker->abort(why); }, Qt::QueuedConnection);
}

} // namespace tamsu

#include "http_file_get.moc"
