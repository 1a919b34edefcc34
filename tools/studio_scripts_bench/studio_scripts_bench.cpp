// Measures what the main web view's injected page scripts cost a page's load. A
// content-heavy page (1,000 elements, 50 images), served over HTTPS under the Gemini host
// from a local server, is loaded alternately in a web view with the main view's user
// scripts and in one without any, and the time from the start of the navigation to the
// end of the page's load event (the page's own navigation timing) is compared.
//
// Each view navigates to the page anew per run and rests on an empty document between
// runs; with --fresh-views every run builds a view of its own instead, which adds the
// start of a content process (and its noise) to every load. The page shows no input area
// and no sign-in link, so the ready detection never finishes and the scripts watch the
// document for the whole load: their worst case.
//
//   studio_scripts_bench [--runs N] [--warm-up N] [--page markup|scripted|both]
//                        [--scripts hide_gemini,app_frame,host_keys] [--fresh-views]
//
// Runs headless (offscreen, no GPU, no sandbox) unless the environment says otherwise.
// Exit status: 0 when the ratio of the medians is at most 1.10 for every page, 1 when
// not, 2 when the measurement failed.
#include "bench_common/bench_util.h"
#include "bench_page.h"
#include "config/built_in_settings.h"
#include "platform/web/web_profile.h"
#include "platform/web/web_view.h"
#include "studio/web/studio_scripts.h"
#include "studio/web/web_settings.h"
#include "support/page_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

constexpr double kTarget = 1.10;
const QString kPagePath = QStringLiteral("/app");
// The names of the main view's scripts, in the order of StudioScripts::forMainView().
const QStringList kMainViewScripts{QStringLiteral("hide_gemini"), QStringLiteral("app_frame"),
                                   QStringLiteral("host_keys")};

// What one load showed.
struct Run {
    double loadEventMs = 0;    // navigation start to the end of the load event, page clock
    double parsedMs = 0;       // navigation start to the end of DOMContentLoaded (no image waits)
    double hostMs = 0;         // load request to the engine's load-finished report, host clock
    double rendererCpuMs = -1; // CPU time of the page's main thread over the load; -1 when unknown
    double records = 0;        // mutation records the observers received by the probe
    double callbacks = 0;      // and their callbacks
    double callbackMs = 0;     // time in those callbacks
};

struct Figures {
    std::vector<double> loadEvent;
    std::vector<double> parsed;
    std::vector<double> host;
    std::vector<double> rendererCpu;
    std::vector<double> records;
    std::vector<double> callbacks;
    std::vector<double> callbackMs;
    void add(const Run &run)
    {
        records.push_back(run.records);
        callbacks.push_back(run.callbacks);
        callbackMs.push_back(run.callbackMs);
        loadEvent.push_back(run.loadEventMs);
        parsed.push_back(run.parsedMs);
        host.push_back(run.hostMs);
        rendererCpu.push_back(run.rendererCpuMs);
    }
};

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<size_t>(position);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

double median(const std::vector<double> &values)
{
    return quantile(values, 0.5);
}

// Time on the CPU of a process's main thread (a renderer's main thread runs the page's parsing,
// style, layout and scripts) in nanoseconds; it hardly depends on how busy the machine is, unlike
// the page's clock. Nothing when it cannot be read.
std::optional<qint64> mainThreadCpuNs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 ns = file.readAll().split(' ').value(0).toLongLong(&ok);
    return ok ? std::optional(ns) : std::nullopt;
}

// Injected first into both views: counts the mutation records that the page's observers receive
// (the injected scripts' observers; the bench page has none of its own) and the time spent in
// their callbacks. Every record is also a cost inside the DOM call that made it.
const QString kObserverCounter =
    QStringLiteral("(function () {"
                   "  var Native = window.MutationObserver;"
                   "  var stats = {records: 0, callbacks: 0, callbackMs: 0};"
                   "  Object.defineProperty(window, '__benchObservers', {value: stats});"
                   "  var Counted = function (callback) {"
                   "    return new Native(function (records, observer) {"
                   "      stats.callbacks++;"
                   "      stats.records += records.length;"
                   "      var started = performance.now();"
                   "      try { return callback.call(this, records, observer); }"
                   "      finally { stats.callbackMs += performance.now() - started; }"
                   "    });"
                   "  };"
                   "  Counted.prototype = Native.prototype;"
                   "  window.MutationObserver = Counted;"
                   "})();");

// The checks a loaded page must pass: the whole content and every image are there, and
// exactly the chosen scripts ran (the key script's guard carries this start's nonce).
QString probeScript(const QString &nonce)
{
    return QStringLiteral(
               "(function () {"
               "  var navigation = performance.getEntriesByType('navigation')[0];"
               "  if (!navigation || !navigation.loadEventEnd) return null;"
               "  var images = Array.prototype.filter.call(document.images, function (image) {"
               "    return image.complete && image.naturalWidth > 0; }).length;"
               "  return {loadEventEnd: navigation.loadEventEnd - navigation.startTime,"
               "          parsed: navigation.domContentLoadedEventEnd - navigation.startTime,"
               "          elements: document.querySelectorAll('#content *').length, images: images,"
               "          records: window.__benchObservers.records,"
               "          callbacks: window.__benchObservers.callbacks,"
               "          callbackMs: window.__benchObservers.callbackMs,"
               "          hide_gemini: !!document.getElementById('tamsu-hide-gemini'),"
               "          app_frame: !!window.__tamsuAppFrame,"
               "          host_keys: !!window['__tamsuHostKeys_%1']};"
               "})()")
        .arg(nonce);
}

class Bench {
public:
    Bench(test::PageServer &server, QUrl pageUrl, StudioScripts scripts, QStringList chosen, bool freshViews)
        : m_server(server)
        , m_pageUrl(std::move(pageUrl))
        , m_scripts(std::move(scripts))
        , m_chosen(std::move(chosen))
        , m_freshViews(freshViews)
    {
        // The main view's list, in its order, less the scripts not chosen.
        const UserScripts mainView = m_scripts.forMainView();
        m_userScripts.append(UserScript{kObserverCounter, false});
        for (qsizetype index = 0; index < mainView.size(); ++index) {
            if (m_chosen.contains(kMainViewScripts.at(index)))
                m_userScripts.append(mainView.at(index));
        }
    }

    // Warm-up pairs first (not counted), then `runs` loads of each kind, in pairs whose
    // order alternates so that a drift in the machine's load touches both alike. True when
    // the target was met; nothing when a load failed.
    QCoro::Task<std::optional<bool>> measure(bench::PageBuild build, int runs, int warmUp)
    {
        m_server.setPage(kPagePath, bench::BenchPage::html(build));
        Figures without;
        Figures with;
        std::vector<double> pairRatios;
        std::vector<double> parsedRatios;
        std::vector<double> cpuRatios;
        for (int pair = -warmUp; pair < runs; ++pair) {
            const bool scriptsFirst = pair % 2 != 0;
            std::optional<Run> first = co_await load(scriptsFirst);
            std::optional<Run> second = co_await load(!scriptsFirst);
            if (!first || !second)
                co_return std::nullopt;
            if (pair < 0)
                continue;
            const Run &plain = scriptsFirst ? *second : *first;
            const Run &injected = scriptsFirst ? *first : *second;
            without.add(plain);
            with.add(injected);
            pairRatios.push_back(injected.loadEventMs / plain.loadEventMs);
            parsedRatios.push_back(injected.parsedMs / plain.parsedMs);
            if (injected.rendererCpuMs > 0 && plain.rendererCpuMs > 0)
                cpuRatios.push_back(injected.rendererCpuMs / plain.rendererCpuMs);
        }
        co_return report(build, runs, without, with, pairRatios, parsedRatios, cpuRatios) <= kTarget;
    }

    int messages() const { return m_messages; }

private:
    std::unique_ptr<WebView> makeView(bool withScripts)
    {
        WebViewOptions options;
        options.settings = studioWebSettings();
        options.userScripts = withScripts ? m_userScripts : UserScripts{m_userScripts.first()};
        auto view = std::make_unique<WebView>(std::move(options), WebViewCallbacks{});
        view->resize(1280, 800);
        view->show();
        // The main view answers the scripts' messages; so does this one (and counts them).
        view->controller()->addJavaScriptHandler(QStringLiteral("tamsu"), [this](const nlohmann::json &) {
            ++m_messages;
            return nlohmann::json(nullptr);
        });
        return view;
    }

    // Loads `url` in the view; the time from the request to the engine's report, or nothing
    // when the load failed.
    static QCoro::Task<std::optional<double>> navigate(WebView *view, const QUrl &url)
    {
        QElapsedTimer clock;
        clock.start();
        auto finished = qCoro(view->page(), &QWebEnginePage::loadFinished, 60s);
        if (!view->controller()->loadUrl(url).ok)
            co_return std::nullopt;
        const std::optional<bool> ok = co_await finished;
        if (!ok || !*ok)
            co_return std::nullopt;
        co_return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

    QCoro::Task<std::optional<Run>> load(bool withScripts)
    {
        std::unique_ptr<WebView> &view = m_views[withScripts ? 1 : 0];
        if (!view)
            view = makeView(withScripts);

        // A new address per run, so that every load is a navigation of its own.
        QUrl url = m_pageUrl;
        url.setQuery(QStringLiteral("run=%1").arg(++m_loads));
        const qint64 renderer = view->page()->renderProcessPid();
        const std::optional<qint64> cpuBefore = mainThreadCpuNs(renderer);
        auto navigating = navigate(view.get(), url);
        const std::optional<double> hostMs = co_await navigating;
        const std::optional<qint64> cpuAfter = mainThreadCpuNs(view->page()->renderProcessPid());
        // Counted only when the load stayed in the same renderer.
        const double rendererCpuMs = cpuBefore && cpuAfter && view->page()->renderProcessPid() == renderer
                                         ? static_cast<double>(*cpuAfter - *cpuBefore) / 1e6
                                         : -1;
        if (!hostMs) {
            std::fprintf(stderr, "the page did not load\n");
            co_return std::nullopt;
        }

        // The engine may report the load a moment before the page's timing is complete.
        nlohmann::json probe;
        for (int attempt = 0; attempt < 100 && probe.is_null(); ++attempt) {
            auto probing = view->controller()->evaluateJavascript(probeScript(m_scripts.nonce()));
            const ScriptResult result = co_await probing;
            if (result.ok)
                probe = result.value;
            if (probe.is_null())
                co_await QCoro::sleepFor(10ms);
        }
        if (!checked(probe, withScripts))
            co_return std::nullopt;

        if (m_freshViews) {
            view.reset();
            // Let the ended view's content process go before the next run starts.
            co_await QCoro::sleepFor(250ms);
        } else {
            // An empty document ends the page's timers and observers, so the idle view
            // costs the other one nothing.
            auto navigating = navigate(view.get(), QUrl(QStringLiteral("about:blank")));
            if (!co_await navigating) {
                std::fprintf(stderr, "the view could not be emptied\n");
                co_return std::nullopt;
            }
            co_await QCoro::sleepFor(100ms);
        }
        co_return Run{probe.at("loadEventEnd").get<double>(),
                      probe.at("parsed").get<double>(),
                      *hostMs,
                      rendererCpuMs,
                      probe.at("records").get<double>(),
                      probe.at("callbacks").get<double>(),
                      probe.at("callbackMs").get<double>()};
    }

    bool checked(const nlohmann::json &probe, bool withScripts) const
    {
        if (!probe.is_object()) {
            std::fprintf(stderr, "the page's timing could not be read\n");
            return false;
        }
        if (probe.at("elements").get<int>() != bench::BenchPage::kElements ||
            probe.at("images").get<int>() != bench::BenchPage::kImages) {
            std::fprintf(stderr, "the page is incomplete: %s\n", probe.dump().c_str());
            return false;
        }
        for (const QString &name : kMainViewScripts) {
            const bool expected = withScripts && m_chosen.contains(name);
            if (probe.at(name.toStdString()).get<bool>() != expected) {
                std::fprintf(stderr, "script %s %s: %s\n", qPrintable(name),
                             expected ? "did not run" : "ran unasked", probe.dump().c_str());
                return false;
            }
        }
        return true;
    }

    // Prints the figures of one page; returns the ratio of the medians.
    static double report(bench::PageBuild build, int runs, const Figures &without, const Figures &with,
                         const std::vector<double> &pairRatios, const std::vector<double> &parsedRatios,
                         const std::vector<double> &cpuRatios)
    {
        const double plain = median(without.loadEvent);
        const double injected = median(with.loadEvent);
        const double ratio = injected / plain;
        std::printf("\n%s page (%d elements, %d images), %d runs each:\n",
                    build == bench::PageBuild::markup ? "markup" : "script-built",
                    bench::BenchPage::kElements, bench::BenchPage::kImages, runs);
        std::printf("  time to the end of the load event (page clock)   median   p25      p75\n");
        std::printf("    without scripts                               %7.1f  %7.1f  %7.1f ms\n", plain,
                    quantile(without.loadEvent, 0.25), quantile(without.loadEvent, 0.75));
        std::printf("    with scripts                                  %7.1f  %7.1f  %7.1f ms\n", injected,
                    quantile(with.loadEvent, 0.25), quantile(with.loadEvent, 0.75));
        std::printf("  ratio of the medians: %.3f (target <= %.2f: %s); pair ratios: median %.3f, p25 %.3f, "
                    "p75 %.3f\n",
                    ratio, kTarget, ratio <= kTarget ? "met" : "MISSED", median(pairRatios),
                    quantile(pairRatios, 0.25), quantile(pairRatios, 0.75));
        std::printf(
            "  end of DOMContentLoaded (parsing and the page's own scripts, no image waits): median "
            "%.1f ms without, %.1f ms with (ratio %.3f); pair ratios: median %.3f, p25 %.3f, p75 %.3f\n",
            median(without.parsed), median(with.parsed), median(with.parsed) / median(without.parsed),
            median(parsedRatios), quantile(parsedRatios, 0.25), quantile(parsedRatios, 0.75));
        std::vector<double> cpuWithout;
        std::vector<double> cpuWith;
        std::copy_if(without.rendererCpu.begin(), without.rendererCpu.end(), std::back_inserter(cpuWithout),
                     [](double v) { return v > 0; });
        std::copy_if(with.rendererCpu.begin(), with.rendererCpu.end(), std::back_inserter(cpuWith),
                     [](double v) { return v > 0; });
        if (!cpuRatios.empty() && !cpuWithout.empty() && !cpuWith.empty()) {
            std::printf(
                "  renderer main-thread CPU time over the load (%zu pairs): median %.1f ms without, %.1f ms "
                "with (ratio %.3f); pair ratios: median %.3f, p25 %.3f, p75 %.3f\n",
                cpuRatios.size(), median(cpuWithout), median(cpuWith), median(cpuWith) / median(cpuWithout),
                median(cpuRatios), quantile(cpuRatios, 0.25), quantile(cpuRatios, 0.75));
        }
        std::printf(
            "  the scripts' mutation observers, per load with scripts (median, max): %.0f, %.0f records in "
            "%.0f, %.0f callbacks taking %.2f, %.2f ms\n",
            median(with.records), quantile(with.records, 1.0), median(with.callbacks),
            quantile(with.callbacks, 1.0), median(with.callbackMs), quantile(with.callbackMs, 1.0));
        std::printf("  load request to load finished (host clock): median %.1f ms without, %.1f ms with "
                    "(ratio %.3f)\n",
                    median(without.host), median(with.host), median(with.host) / median(without.host));
        return ratio;
    }

    test::PageServer &m_server;
    QUrl m_pageUrl;
    StudioScripts m_scripts;
    QStringList m_chosen;
    bool m_freshViews;
    UserScripts m_userScripts;
    std::array<std::unique_ptr<WebView>, 2> m_views; // without, with the scripts
    int m_loads = 0;
    int m_messages = 0;
};

QCoro::Task<int> run(int runs, int warmUp, QList<bench::PageBuild> builds, QStringList chosen,
                     bool freshViews)
{
    QTemporaryDir storage;
    if (!storage.isValid())
        co_return 2;
    WebProfile::setStoragePath(storage.path());

    test::PageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the page server did not start (it needs the openssl tool)\n");
        co_return 2;
    }
    const QUrl gemini(QString::fromLatin1(builtin::kGeminiOrigin));
    server.configureWebEngine({gemini.host()});
    for (int index = 0; index < bench::BenchPage::kImages; ++index) {
        test::ServedPage image;
        image.body = bench::BenchPage::image(index);
        image.contentType = "image/png";
        server.setPage(bench::BenchPage::imagePath(index), image);
    }

    std::optional<StudioScripts> scripts;
    try {
        scripts = co_await StudioScripts::load();
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        co_return 2;
    }

    if (scripts->forMainView().size() != kMainViewScripts.size()) {
        std::fprintf(stderr, "the main view's script list no longer matches this benchmark's names\n");
        co_return 2;
    }

    QUrl pageUrl = gemini;
    pageUrl.setPath(kPagePath);
    std::printf("studio page scripts: %s; page %s; %d runs of each kind after %d warm-up pairs; "
                "%s\n",
                qPrintable(chosen.join(QStringLiteral(", "))), qPrintable(pageUrl.toString()), runs, warmUp,
                freshViews ? "a fresh web view per run"
                           : "one web view of each kind, navigated anew per run");
    std::printf("machine: %d logical CPUs; load average %s at the start\n", QThread::idealThreadCount(),
                qPrintable(bench::loadAverage()));

    Bench bench(server, pageUrl, *scripts, chosen, freshViews);
    bool met = true;
    for (const bench::PageBuild build : builds) {
        const std::optional<bool> result = co_await bench.measure(build, runs, warmUp);
        if (!result)
            co_return 2;
        met = met && *result;
    }
    std::printf("\nmessages the scripts sent: %d; load average %s at the end\n", bench.messages(),
                qPrintable(bench::loadAverage()));
    co_return met ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useHeadlessWebEngineDefaults();
    QApplication app(argc, argv);
    // Every run closes its view, which would otherwise end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Compares the time to the load event of a content-heavy page with and without the "
                       "main web view's page scripts."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Loads of each kind per page."), QStringLiteral("N"),
                                        QStringLiteral("30"));
    const QCommandLineOption warmUpOption(QStringLiteral("warm-up"),
                                          QStringLiteral("Pairs of loads before the counted ones."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption pageOption(
        QStringLiteral("page"), QStringLiteral("markup, scripted (built by the page's script) or both."),
        QStringLiteral("kind"), QStringLiteral("both"));
    const QCommandLineOption scriptsOption(
        QStringLiteral("scripts"), QStringLiteral("The main view's scripts to inject, comma separated."),
        QStringLiteral("names"), kMainViewScripts.join(u','));
    const QCommandLineOption freshViewsOption(QStringLiteral("fresh-views"),
                                              QStringLiteral("Build a fresh web view for every run."));
    parser.addOptions({runsOption, warmUpOption, pageOption, scriptsOption, freshViewsOption});
    parser.process(app);

    const int runs = parser.value(runsOption).toInt();
    const int warmUp = parser.value(warmUpOption).toInt();
    const QString page = parser.value(pageOption);
    QList<bench::PageBuild> builds;
    if (page == QStringLiteral("markup") || page == QStringLiteral("both"))
        builds << bench::PageBuild::markup;
    if (page == QStringLiteral("scripted") || page == QStringLiteral("both"))
        builds << bench::PageBuild::scripted;
    const QStringList chosen = parser.value(scriptsOption).split(u',', Qt::SkipEmptyParts);
    const bool chosenKnown = std::all_of(chosen.begin(), chosen.end(),
                                         [](const QString &name) { return kMainViewScripts.contains(name); });
    if (runs < 1 || warmUp < 0 || builds.isEmpty() || chosen.isEmpty() || !chosenKnown) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }

    QCoro::connect(run(runs, warmUp, builds, chosen, parser.isSet(freshViewsOption)), &app,
                   [&app](int code) { app.exit(code); });
    return app.exec();
}
