/*
 * Resolves a host name to an IPv4 address by asking DNS-over-HTTPS resolvers one at a time and
 * stopping at the first address. Each request has its own timer and a cap on the answer's size,
 * and either one aborts the reply. The reply body goes through parseDohAnswer, which accepts only
 * a plainly written dotted quad. The network manager is held by a shared pointer that each request
 * copies, so a request still waiting when the resolver is destroyed keeps the manager alive.
 */
#include "net/doh_resolver.h"

#include "models/json_value.h"
#include "platform/debug_log.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

namespace tamsu {

namespace {

// Defers deletion to the event loop through deleteLater; it is used for the network manager and
// for each reply.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

bool isDottedQuad(const QString &text)
{
    const QList<QStringView> parts = QStringView(text).split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        // Empty parts, parts with more than three digits and parts with leading zeros are refused,
        // while "0" alone passes; with at most three digits the value stays below 1000.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

DohAnswer parseDohAnswer(const QByteArray &body)
{
    DohAnswer result;
    const nlohmann::json document = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        result.error = QStringLiteral("the answer is no JSON object");
        return result;
    }
    const auto answers = document.find("Answer");
    if (answers == document.end() || !answers->is_array())
        return result;
    // Only the first type-1 (A) entry decides: a bad address there ends parsing with an error
    // rather than moving on to a later record. A missing "Answer", or one that is not a list,
    // gives no address and no error.
    for (const nlohmann::json &entry : *answers) {
        if (!entry.is_object())
            continue;
        const auto type = entry.find("type");
        if (type == entry.end() || !type->is_number_integer() || type->get<long long>() != 1)
            continue;
        const auto data = entry.find("data");
        // An address is all the proxy may connect to: a name, a path or a loosely written number
        // here would take it somewhere other than what the record says.
        if (data == entry.end() || !data->is_string() ||
            !isDottedQuad(json::toQString(data->get<std::string>()))) {
            result.error = QStringLiteral("the A record holds no IPv4 address");
            return result;
        }
        result.address = json::toQString(data->get<std::string>());
        return result;
    }
    return result;
}

DohResolver::DohResolver(QList<QUrl> resolvers, QList<QSslCertificate> extraCaCertificates, QObject *parent)
    : QObject(parent)
    , m_resolvers(std::move(resolvers))
    , m_extraCaCertificates(std::move(extraCaCertificates))
    , m_network(new QNetworkAccessManager, DeleteLater())
{
}

DohResolver::~DohResolver() = default;

QCoro::Task<std::optional<QString>> DohResolver::resolve(QString host)
{
    QPointer<DohResolver> self(this);
    // The list is copied and the object is watched through a QPointer, because the resolver may be
    // destroyed while a request is awaited; in that case nothing is returned.
    const QList<QUrl> resolvers = m_resolvers;
    for (const QUrl &resolver : resolvers) {
        std::optional<QString> address = co_await ask(resolver, host);
        if (!self)
            co_return std::nullopt;
        if (address) {
            debugPrint(QStringLiteral("[DoH] Resolved ") + host + QStringLiteral(" -> ") + *address);
            co_return address;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DohResolver::ask(QUrl resolver, QString host)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("name"), host);
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
    resolver.setQuery(query);
    QNetworkRequest request(resolver);
    request.setRawHeader("Accept", "application/dns-json");
    if (!m_extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_extraCaCertificates);
        request.setSslConfiguration(tls);
    }

    // The copied shared pointer keeps the manager alive until this request ends, even if the
    // resolver is destroyed first; after the await, no member of the resolver is touched.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    // The reply goes to deleteLater whenever the coroutine ends, whatever the exit path.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(request));
    QNetworkReply *pending = reply.get();
    QString failure;
    QTimer timer;
    timer.setSingleShot(true);
    // Queued, so that the reply finishes (and this coroutine resumes) outside the signal.
    QObject::connect(&timer, &QTimer::timeout, pending, [&failure, pending] {
        failure = QStringLiteral("no answer within the time-out");
        QMetaObject::invokeMethod(pending, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(pending, &QNetworkReply::downloadProgress, pending,
                     [&failure, pending](qint64 received) {
                         // The check for an empty failure keeps the first reason and queues only
                         // one abort; for example, 70000 bytes received exceeds the 65536-byte
                         // limit.
                         if (received > kMaxAnswerBytes && failure.isEmpty()) {
                             failure = QStringLiteral("the answer is too long");
                             QMetaObject::invokeMethod(pending, &QNetworkReply::abort, Qt::QueuedConnection);
                         }
                     });
    timer.start(m_timeout);
    co_await pending;
    timer.stop();

    const QString address = resolver.toString();
    const auto logFailure = [&address](const QString &why) {
        debugPrint(QStringLiteral("[DoH] Provider ") + address + QStringLiteral(" failed: ") + why);
    };
    if (!failure.isEmpty()) {
        logFailure(failure);
        co_return std::nullopt;
    }
    // A missing status means no HTTP answer arrived at all, and a 200 with an error means the
    // answer broke off; both cases are logged. Other statuses are skipped without a log line.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (status.toInt() == 200 && reply->error() != QNetworkReply::NoError)) {
        logFailure(reply->errorString());
        co_return std::nullopt;
    }
    if (status.toInt() != 200)
        co_return std::nullopt;
    const DohAnswer answer = parseDohAnswer(reply->readAll());
    if (!answer.error.isEmpty())
        logFailure(answer.error);
    co_return answer.address;
}

} // namespace tamsu
