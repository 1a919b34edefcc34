// Sends the same small request N times (100 by default) directly to a local server and
// N times through the in-app browser's request proxy for a problematic host whose address
// is already cached, and prints the median of each and the difference (the latency the
// proxy adds). The system lookup that the proxy makes first is answered "not found" at
// once, as a provider's resolver that refuses the name does; its own time on a user's
// network comes on top (at most 500 ms).
//
//   doh_proxy_bench [--requests N] [--body-kb N]

#include "net/doh_resolver.h"
#include "net/host_lookup.h"
#include "platform/debug_log.h"
#include "screens/in_app_browser/doh_request_proxy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

using namespace tamsu;

namespace {

class RefusingLookup final : public HostLookup {
public:
    QCoro::Task<HostLookupResult> lookup(QString, std::chrono::milliseconds) override
    {
        co_return HostLookupResult{{}, QStringLiteral("Host not found"), false};
    }
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QCoro::Task<int> run(int requests, int bodyKb)
{
    // The page's server, answering each request and closing the connection, as it does for
    // the proxy's "Connection: close".
    const QByteArray body(bodyKb * 1024, 'x');
    QTcpServer target;
    target.listen(QHostAddress::LocalHost);
    QObject::connect(&target, &QTcpServer::newConnection, &target, [&target, &body] {
        while (QTcpSocket *socket = target.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QHttpServer resolver;
    resolver.route(QStringLiteral("/resolve"), [] {
        return QHttpServerResponse("application/dns-json",
                                   R"({"Answer":[{"type":5,"data":"x."},{"type":1,"data":"127.0.0.1"}]})");
    });
    const quint16 resolverPort = resolver.listen(QHostAddress::LocalHost);

    NetworkSettings settings;
    settings.dohResolvers = {QUrl(QStringLiteral("http://127.0.0.1:%1/resolve").arg(resolverPort))};
    settings.problematicDomains = {QStringLiteral("bench-test")};
    RefusingLookup lookup;
    DohResolver doh(settings.dohResolvers, {});
    DohRequestProxy proxy(settings, &doh, lookup);
    proxy.activate();

    const QUrl proxied(QStringLiteral("http://img.bench-test:%1/pic.png").arg(target.serverPort()));
    // Named: GCC 12 mishandles temporaries in the arguments of an awaited call.
    const InterceptedRequest request{proxied, "GET", {}};
    const QUrl direct(QStringLiteral("http://127.0.0.1:%1/pic.png").arg(target.serverPort()));
    {
        // Fills the cache.
        const auto first = co_await proxy.proxyRequest(request);
        if (!first || first->data != body) {
            std::printf("the proxy did not answer\n");
            co_return 1;
        }
    }

    QNetworkAccessManager network;
    QList<double> directMs;
    QList<double> proxiedMs;
    for (int i = 0; i < requests; ++i) {
        QElapsedTimer timer;
        timer.start();
        QNetworkRequest directRequest(direct);
        directRequest.setRawHeader("Connection", "close");
        std::unique_ptr<QNetworkReply> reply(network.get(directRequest));
        co_await reply.get();
        if (reply->readAll() != body) {
            std::printf("the direct request failed\n");
            co_return 1;
        }
        directMs << timer.nsecsElapsed() / 1e6;

        timer.restart();
        const auto answer = co_await proxy.proxyRequest(request);
        if (!answer || answer->data != body) {
            std::printf("the proxied request failed\n");
            co_return 1;
        }
        proxiedMs << timer.nsecsElapsed() / 1e6;
    }
    const double directMedian = median(directMs);
    const double proxiedMedian = median(proxiedMs);
    std::printf("%d requests of %d KB: direct median %.3f ms, proxied median %.3f ms, added %.3f ms\n",
                requests, bodyKb, directMedian, proxiedMedian, proxiedMedian - directMedian);
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption requestsOption(QStringLiteral("requests"), QStringLiteral("Requests of each kind."),
                                      QStringLiteral("N"), QStringLiteral("100"));
    QCommandLineOption bodyOption(QStringLiteral("body-kb"), QStringLiteral("Answer size in KB."),
                                  QStringLiteral("N"), QStringLiteral("16"));
    parser.addOptions({requestsOption, bodyOption});
    parser.process(app);
    setDebugSink([](const QString &) {});
    int code = 1;
    QCoro::connect(run(std::max(1, parser.value(requestsOption).toInt()), parser.value(bodyOption).toInt()),
                   &app, [&code](int result) {
                       code = result;
                       QCoreApplication::quit();
                   });
    QCoreApplication::exec();
    return code;
}
