// What the studio's page scripts cost a content-heavy page: the time from navigation start
// to the load event of a local page with 1,000 elements and 50 images, loaded in a web
// view with the main view's scripts and in one without them, alternately, many times.
// Prints the median and the mean of both and the difference.
//
//   studio_scripts_bench [runs]      (default 30 runs of each)
//
// Run it headless like the tests: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu.
#include "platform/web/web_profile.h"
#include "platform/web/web_view.h"
#include "studio/web/studio_scripts.h"

#include <QApplication>
#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

using namespace tamsu;

namespace {

QByteArray heavyPage()
{
    QByteArray html = "<!DOCTYPE html><html><head><title>Heavy</title><style>"
                      ".card{display:inline-block;margin:4px;padding:6px;border:1px solid #ccc}"
                      "</style></head><body>";
    // 50 images and 950 other elements: 1,000 in the body.
    for (int i = 0; i < 50; ++i)
        html += "<img width='96' height='96' src='/image/" + QByteArray::number(i) + ".png'>";
    for (int i = 0; i < 475; ++i)
        html += "<div class='card'><span>Item " + QByteArray::number(i) + "</span></div>";
    html += "</body></html>";
    return html;
}

QByteArray png(int seed)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 7 % 360, 160, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Stats {
    double median = 0;
    double mean = 0;
};

Stats statsOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Stats stats;
    if (values.empty())
        return stats;
    stats.median = values[values.size() / 2];
    stats.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    return stats;
}

// Loads the page once in a new view and answers the page's own measure of the time to
// its load event, in milliseconds.
QCoro::Task<std::optional<double>> measure(QUrl url, UserScripts scripts)
{
    WebViewController *controller = nullptr;
    bool stopped = false;
    WebViewOptions options;
    options.userScripts = std::move(scripts);
    WebViewCallbacks callbacks;
    callbacks.onCreated = [&controller](WebViewController *created) { controller = created; };
    callbacks.onLoadStop = [&stopped](const QUrl &) { stopped = true; };
    auto view = std::make_unique<WebView>(std::move(options), std::move(callbacks));
    view->resize(1280, 900);
    view->show();

    QTimer tick;
    tick.setInterval(5);
    tick.start();
    for (int i = 0; i < 4000 && !controller; ++i)
        co_await qCoro(&tick, &QTimer::timeout);
    if (!controller)
        co_return std::nullopt;
    controller->loadUrl(url);
    for (int i = 0; i < 4000 && !stopped; ++i)
        co_await qCoro(&tick, &QTimer::timeout);
    if (!stopped)
        co_return std::nullopt;
    // The load event has fired by now; its start is the page's own time stamp.
    const ScriptResult result = co_await controller->evaluateJavascript(
        QStringLiteral("(function () { var n = performance.getEntriesByType('navigation')[0];"
                       " return n ? n.loadEventStart - n.startTime : null; })()"));
    if (!result.ok || !result.value.is_number())
        co_return std::nullopt;
    co_return result.value.get<double>();
}

QCoro::Task<int> run(int runs)
{
    QTextStream out(stdout);
    QHttpServer server;
    const QByteArray page = heavyPage();
    std::vector<QByteArray> images;
    for (int i = 0; i < 50; ++i)
        images.push_back(png(i));
    server.route("/page", [page] {
        QHttpServerResponse response("text/html", page);
        response.setHeader("Cache-Control", "no-store");
        return response;
    });
    server.route("/image/<arg>", [images](int index) {
        QHttpServerResponse response("image/png", images[std::size_t(std::clamp(index, 0, 49))]);
        response.setHeader("Cache-Control", "no-store");
        return response;
    });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    if (!port) {
        out << "cannot listen on 127.0.0.1\n";
        co_return 1;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/page").arg(port));

    const StudioScripts scripts = co_await StudioScripts::load();
    std::vector<double> plain;
    std::vector<double> injected;
    // One warm-up of each, then alternate so that both see the same machine state.
    co_await measure(url, {});
    co_await measure(url, scripts.forMainView());
    for (int i = 0; i < runs; ++i) {
        if (const auto ms = co_await measure(url, {}))
            plain.push_back(*ms);
        if (const auto ms = co_await measure(url, scripts.forMainView()))
            injected.push_back(*ms);
    }
    const Stats without = statsOf(plain);
    const Stats with = statsOf(injected);
    out << "page: 1,000 elements, 50 images; runs: " << plain.size() << " without, " << injected.size()
        << " with the scripts\n";
    out << QStringLiteral("time to load event without scripts: median %1 ms, mean %2 ms\n")
               .arg(without.median, 0, 'f', 1)
               .arg(without.mean, 0, 'f', 1);
    out << QStringLiteral("time to load event with scripts:    median %1 ms, mean %2 ms\n")
               .arg(with.median, 0, 'f', 1)
               .arg(with.mean, 0, 'f', 1);
    if (without.median > 0)
        out << QStringLiteral("cost of the scripts (medians): %1 %\n")
                   .arg((with.median - without.median) / without.median * 100.0, 0, 'f', 1);
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    QTemporaryDir storage;
    WebProfile::setStoragePath(storage.filePath(QStringLiteral("profile")));
    int exitCode = 1;
    QCoro::connect(run(runs), &app, [&exitCode, &app](int code) {
        exitCode = code;
        app.quit();
    });
    app.exec();
    return exitCode;
}
