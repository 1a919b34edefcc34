#pragma once

#include "net/http_answer_reader.h"

#include <QObject>
#include <QSslSocket>
#include <QUrl>

namespace tamsu {

// One HTTP/1.1 GET on a connection of its own (TLS for https, with the system's trust), read
// by HttpAnswerReader, so that a body that broke off is never taken for a whole one. The
// request asks for the body as it is (no compression) and closes the connection after it.
// The connection is read as fast as its bytes are taken: a reader that takes the body as it
// arrives (bodyArrived) keeps the memory bound whatever the body's size.
class HttpGet : public QObject {
    Q_OBJECT
public:
    // `fields` are further request header fields ("name: value" each, no line breaks).
    HttpGet(QUrl url, const QByteArrayList &fields);

    // Connects and sends the request; `finished` follows, always later on the event loop.
    void start();
    // Ends the exchange at once with the given error.
    void abort(const QString &why);

    // Empty when a whole answer arrived; else why not.
    const QString &error() const { return m_error; }
    const HttpAnswerReader &answer() const { return m_reader; }
    QByteArray takeBody() { return m_reader.takeBody(); }

    // The request's bytes (for tests).
    QByteArray requestBytes() const;

Q_SIGNALS:
    // Bytes of the body arrived (answer().body(), takeBody()); emitted at once, on the
    // exchange's thread, and before `finished` for the last bytes.
    void bodyArrived();
    void finished();

private:
    void read(QByteArrayView bytes);
    void onReadyRead();
    void onClosed();
    void finish(const QString &error = {});

    QUrl m_url;
    QByteArrayList m_fields;
    QSslSocket m_socket;
    HttpAnswerReader m_reader;
    QString m_error;
    bool m_finished = false;
};

} // namespace tamsu
