#include "support/doh_peer.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace tamsu::test {

DohPeer::DohPeer(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QHttpServer>())
{
}

DohPeer::~DohPeer() = default;

QByteArray DohPeer::cnameThenA(const QString &name, const QString &address)
{
    return QStringLiteral(R"({"Status":0,"Answer":[{"name":"%1.","type":5,"TTL":60,"data":"alias.%1."},)"
                          R"({"name":"alias.%1.","type":1,"TTL":60,"data":"%2"}]})")
        .arg(name, address)
        .toUtf8();
}

bool DohPeer::start()
{
    m_certificate = TestCertificate::make({QStringLiteral("IP:127.0.0.1")});
    if (!m_certificate)
        return false;
    m_server->sslSetup(m_certificate->certificate, m_certificate->key);
    for (const QString &path : {QStringLiteral("/resolve"), QStringLiteral("/dns-query")}) {
        m_server->route(
            path, [this, path](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                const QUrlQuery query(request.url());
                const QString name = query.queryItemValue(QStringLiteral("name"));
                queries << path + u' ' + name + u' ' + query.queryItemValue(QStringLiteral("type")) + u' ' +
                               QString::fromLatin1(request.value("accept"));
                // address is read as each query arrives, so a test may change it after start.
                const auto found = m_answers.constFind(path);
                const Answer answer =
                    found != m_answers.cend() ? *found : Answer{200, cnameThenA(name, address), false};
                if (answer.silent) {
                    // Keep the responder (and so the connection) without answering.
                    m_held.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                    return;
                }
                responder.write(answer.body, "application/dns-json",
                                static_cast<QHttpServerResponder::StatusCode>(answer.status));
            });
    }
    // A port of 0 means listening failed, which start reports as false.
    m_port = m_server->listen(QHostAddress::LocalHost);
    return m_port != 0;
}

QUrl DohPeer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

} // namespace tamsu::test
