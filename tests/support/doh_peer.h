#pragma once

#include "support/test_certificate.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerResponder;

namespace tamsu::test {

// A local DNS-over-HTTPS resolver with a JSON interface: HTTPS on 127.0.0.1 with a
// certificate made for the run, answering "/resolve" and "/dns-query" with what the test
// sets per path (by default: a CNAME record, type 5, then an A record, type 1, of the
// address `address`).
class DohPeer : public QObject {
    Q_OBJECT
public:
    explicit DohPeer(QObject *parent = nullptr);
    ~DohPeer() override;

    bool start();
    QUrl url(const QString &path) const;
    const TestCertificate &certificate() const { return *m_certificate; }

    // The answer to the queries of one path.
    struct Answer {
        int status = 200;
        QByteArray body;
        bool silent = false; // never answer
    };
    void setAnswer(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    static QByteArray cnameThenA(const QString &name, const QString &address);

    QString address = QStringLiteral("127.0.0.1");
    // "<path> <name> <type> <accept>" of every query, oldest first.
    QStringList queries;

private:
    std::unique_ptr<QHttpServer> m_server;
    std::optional<TestCertificate> m_certificate;
    QHash<QString, Answer> m_answers;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_held;
    quint16 m_port = 0;
};

} // namespace tamsu::test
