#pragma once

#include "net/http_answer_reader.h"

#include <QObject>
#include <QSslSocket>
#include <QUrl>

namespace tamsu {

// One HTTP/1.1 request with any method and body, on a connection of its own (TLS for https, with
// the system's trust), its answer read by HttpAnswerReader as the bytes arrive. A header block
// or a body beyond its bound fails the exchange as soon as the bytes show it, and the connection
// closes whenever the exchange ends, on its own, by abort() or with the object. Nothing is sent
// twice: a connection that breaks fails the exchange.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url;
        QByteArrayList fields; // "Name: value" each, no line breaks
        QByteArray body;       // sent with its Content-Length unless empty
    };
    struct Limits {
        qsizetype headerBytes; // the whole head, status line included
        qint64 bodyBytes;
    };

    HttpExchange(Request request, Limits limits);
    ~HttpExchange() override;

    // Connects and sends the request; `finished` follows, always later on the event loop.
    void start();
    // Ends the exchange at once with the given error and closes the connection.
    void abort(const QString &why);

    // Empty when a whole answer arrived; else why not.
    const QString &error() const { return m_error; }
    int status() const { return m_reader.status(); }
    QByteArray takeBody() { return m_reader.takeBody(); }

    // The request's bytes (for tests).
    QByteArray requestBytes() const;

Q_SIGNALS:
    void finished();

private:
    void onReadyRead();
    void onClosed();
    void finish(const QString &error);
    QString readerError() const;

    Request m_request;
    Limits m_limits;
    HttpAnswerReader m_reader;
    qint64 m_received = 0;
    QString m_error;
    bool m_finished = false;
    // Last: its destructor may still signal, and what it signals to must be alive.
    QSslSocket m_socket;
};

} // namespace tamsu
