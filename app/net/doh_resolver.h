#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tamsu {

// One resolver's JSON answer taken apart: the first "A" record's address; nothing with no
// error when the answer holds none (the next resolver is asked quietly); an error when
// the answer is no JSON object or its "A" record holds no plainly written IPv4 address.
struct DohAnswer {
    std::optional<QString> address;
    QString error;
};

DohAnswer parseDohAnswer(const QByteArray &body);

// An IPv4 address written plainly: four decimal numbers from 0 to 255 without leading zeros,
// joined by dots, nothing around them (not "127.1", "0x7f.0.0.1", "010.0.0.1" or " 1.2.3.4",
// which address parsers read in differing ways).
bool isDottedQuad(const QString &text);

// Looks host names up through public DNS-over-HTTPS resolvers with a JSON interface
// ("name=<host>&type=A", "Accept: application/dns-json"), asking them in order.
class DohResolver : public QObject {
    Q_OBJECT
public:
    DohResolver(QList<QUrl> resolvers, QList<QSslCertificate> extraCaCertificates, QObject *parent = nullptr);
    ~DohResolver() override;

    // The first IPv4 address that a resolver gives for `host`, or nothing when none does.
    QCoro::Task<std::optional<QString>> resolve(QString host);

    // 5 s per resolver unless a test shortens it.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // A resolver's answer is a few hundred bytes; a longer one is cut off and fails.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;

private:
    QCoro::Task<std::optional<QString>> ask(QUrl resolver, QString host);

    QList<QUrl> m_resolvers;
    QList<QSslCertificate> m_extraCaCertificates;
    std::shared_ptr<QNetworkAccessManager> m_network;
    std::chrono::milliseconds m_timeout{std::chrono::seconds(5)};
};

} // namespace tamsu
