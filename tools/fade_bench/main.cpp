// Measures page fades of the page stack at 1440 x 900 (software rendering):
//  - live: real fades of 180, 250, 300 and 400 ms (with and without the ease-in-out curve),
//    the intervals between painted frames and the number of page repaints during them;
//  - forced: frames painted back to back (progress set, synchronous repaint), the cost of one
//    frame on this machine;
//  - start: the cost of starting a fade, paired in every round with a baseline measured right
//    before it: two full snapshots of the shown page into fresh pixmaps, which is what starting a
//    fade cost when both pages were painted at its start;
//  - the longest UI-thread stall from the start to the end of each fade (a 1 ms timer's gaps),
//    and how long the fade waited for the entering page's snapshot before it moved.
//
//   fade_bench [--frames N] [--rounds N]
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTextStream>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <numeric>
#include <vector>

#include "bench_common/bench_util.h"
#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "ui/transition_overlay.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// A busy full-window page: a gradient and a grid of shadowed cards with text.
class BusyPage : public QWidget {
public:
    explicit BusyPage(const QColor &tint)
        : m_tint(tint)
    {
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(40, 40, 40, 40);
        grid->setSpacing(24);
        for (int i = 0; i < 24; ++i) {
            auto *card =
                new QLabel(QStringLiteral("Card %1\nA few words of text on a white card").arg(i + 1));
            card->setFont(Theme::body().font());
            card->setAlignment(Qt::AlignCenter);
            card->setStyleSheet(QStringLiteral("background: white; border-radius: 16px; color: %1;")
                                    .arg(AppColors::ink.name()));
            new DropShadow(card, AppColors::cardShadow(), 16);
            grid->addWidget(card, i / 6, i % 6);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, m_tint.lighter(160));
        g.setColorAt(1, m_tint);
        p.fillRect(rect(), g);
    }

private:
    QColor m_tint;
};

// Counts the overlay's frames and the paint events of other widgets while a fade moves (the
// entering page's snapshot is painted in slices before that; those paints are not counted).
class PaintCounter : public QObject {
public:
    QPointer<TransitionOverlay> running;
    int pagePaints = 0;
    std::vector<qint64> overlayPaints;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !running || !running->isRunning() || running->isPreparing()) {
            return false;
        }
        if (watched == running) {
            overlayPaints.push_back(clock.nsecsElapsed());
        } else {
            // A page widget painted while the fade moves: a per-frame rebuild.
            ++pagePaints;
        }
        return false;
    }
};

struct Stats {
    double mean = 0, p10 = 0, p50 = 0, p90 = 0, p95 = 0, max = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty()) {
        return s;
    }
    std::sort(v.begin(), v.end());
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    s.p10 = v[size_t(double(v.size() - 1) * 0.1)];
    s.p50 = v[v.size() / 2];
    s.p90 = v[size_t(double(v.size() - 1) * 0.9)];
    s.p95 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
    s.max = v.back();
    return s;
}

QCoro::Task<int> measure(PageStack *stack, int frames, int rounds)
{
    QTextStream out(stdout);
    out.setRealNumberPrecision(2);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out << "fade_bench: " << stack->width() << " x " << stack->height() << ", platform "
        << QGuiApplication::platformName() << ", " << rounds << " rounds per fade\n\n";

    stack->push(new BusyPage(QColor(0x4A, 0x6C, 0xF7)), PageTransition::none());
    co_await QCoro::sleepFor(200ms);

    struct Case {
        const char *name;
        PageTransition transition;
    };
    const std::vector<Case> cases{
        {"fade 180 ms", PageTransition::fade(180ms)},
        {"fade 250 ms", PageTransition::fade(250ms)},
        {"fade 300 ms", PageTransition::fade(300ms)},
        {"fade 400 ms", PageTransition::fade(400ms)},
        {"fade 250 ms ease-in-out", PageTransition::fadeEaseInOut(250ms)},
        {"fade 300 ms ease-in-out", PageTransition::fadeEaseInOut(300ms)},
    };

    out << "live fades (frame interval = time between painted frames while the fade moves; "
           "target <= 16.67 ms)\n";
    out << "case                       frames  interval mean   p95    max  | page repaints\n";
    PaintCounter counter;
    QPointer<TransitionOverlay> running;
    QObject::connect(stack, &PageStack::transitionStarted, stack,
                     [&running](TransitionOverlay *overlay) { running = overlay; });
    qApp->installEventFilter(&counter);
    counter.clock.start();
    double worstP95 = 0;
    int totalPagePaints = 0;
    std::vector<double> starts, baselines, ratios, stalls, waits;
    bench::StallMonitor monitor;
    for (const Case &c : cases) {
        std::vector<double> intervals;
        int frameCount = 0;
        int pagePaints = 0;
        for (int round = 0; round < rounds; ++round) {
            for (bool pushing : {true, false}) {
                // The page comes first: building it is not part of the fade.
                QWidget *entering = pushing ? new BusyPage(QColor(0xF5, 0x9E, 0x0B)) : nullptr;
                // Baseline: two full snapshots into fresh pixmaps.
                QElapsedTimer baselineClock;
                baselineClock.start();
                {
                    const QPixmap first = stack->grab();
                    const QPixmap second = stack->grab();
                    Q_UNUSED(first);
                    Q_UNUSED(second);
                }
                const double baseline = double(baselineClock.nsecsElapsed()) / 1e6;
                co_await QCoro::sleepFor(20ms);

                counter.overlayPaints.clear();
                counter.pagePaints = 0;
                monitor.start();
                const qint64 pushedAt = counter.clock.nsecsElapsed();
                QElapsedTimer startClock;
                startClock.start();
                if (pushing) {
                    stack->push(entering, c.transition);
                } else {
                    stack->pop();
                }
                const double start = double(startClock.nsecsElapsed()) / 1e6;
                counter.running = running;
                if (running && running->isRunning()) {
                    auto finished = qCoro(running.data(), &TransitionOverlay::finished);
                    co_await finished;
                }
                stalls.push_back(monitor.stop());
                starts.push_back(start);
                baselines.push_back(baseline);
                ratios.push_back(start / baseline);
                const auto &ts = counter.overlayPaints;
                if (!ts.empty()) {
                    // From the start to the first frame that moves.
                    waits.push_back(double(ts.front() - pushedAt) / 1e6);
                }
                pagePaints += counter.pagePaints;
                frameCount += int(ts.size());
                for (size_t i = 1; i < ts.size(); ++i) {
                    intervals.push_back(double(ts[i] - ts[i - 1]) / 1e6);
                }
                // Let the page settle (it paints once the overlay has gone).
                co_await QCoro::sleepFor(50ms);
            }
        }
        const Stats in = stats(intervals);
        worstP95 = std::max(worstP95, in.p95);
        totalPagePaints += pagePaints;
        out << QString::fromLatin1(c.name).leftJustified(26) << " "
            << QString::number(frameCount).rightJustified(6) << "  "
            << QString::number(in.mean, 'f', 2).rightJustified(13) << " "
            << QString::number(in.p95, 'f', 2).rightJustified(6) << " "
            << QString::number(in.max, 'f', 2).rightJustified(6) << " | " << pagePaints << "\n";
    }
    qApp->removeEventFilter(&counter);

    auto row = [&out](const char *name, const std::vector<double> &values, const char *unit) {
        const Stats st = stats(values);
        out << QString::fromLatin1(name).leftJustified(44)
            << QString::number(st.p50, 'f', 2).rightJustified(8)
            << QString::number(st.p10, 'f', 2).rightJustified(8)
            << QString::number(st.p90, 'f', 2).rightJustified(8)
            << QString::number(st.max, 'f', 2).rightJustified(8) << " " << unit << "\n";
    };
    out << "\nstarting a fade, " << starts.size() << " paired rounds (pushes and pops of all cases)\n";
    out << QString().leftJustified(44) << "  median     p10     p90     max\n";
    row("start (push or pop call)", starts, "ms");
    row("baseline: two full snapshots, same round", baselines, "ms");
    row("ratio start / baseline (paired)", ratios, "");
    row("longest UI-thread stall, start to end", stalls, "ms");
    row("wait for the entering snapshot", waits, "ms");

    // Forced frames: the pure cost of painting one frame of a fade.
    out << "\nforced frames (progress set, synchronous repaint of the full window)\n";
    stack->push(new BusyPage(QColor(0x10, 0xB9, 0x81)), PageTransition::fade(400ms));
    TransitionOverlay *overlay = running.data();
    std::vector<double> costs;
    if (overlay) {
        for (int i = 0; i < frames; ++i) {
            QElapsedTimer frameClock;
            frameClock.start();
            overlay->setProgress(double(i % 100) / 100.0);
            overlay->repaint();
            costs.push_back(double(frameClock.nsecsElapsed()) / 1e6);
        }
        stack->finishTransition();
    }
    const Stats fc = stats(costs);
    out << "frames " << frames << ": mean " << fc.mean << " ms, p50 " << fc.p50 << " ms, p95 " << fc.p95
        << " ms, max " << fc.max << " ms -> " << (fc.p95 > 0 ? 1000.0 / fc.p95 : 0) << " fps at p95\n";

    out << "\nsummary: start median " << stats(starts).p50 << " ms (target < 16.67), longest stall median "
        << stats(stalls).p50 << " ms, max " << stats(stalls).max
        << " ms; live frame interval p95 (worst case) " << worstP95 << " ms, page repaints during fades "
        << totalPagePaints << ", forced frame p95 " << fc.p95 << " ms\n";
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Theme::apply(app);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption framesOption(QStringLiteral("frames"),
                                          QStringLiteral("Forced frames (default 600)."), QStringLiteral("N"),
                                          QStringLiteral("600"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Push and pop rounds per fade (default 10)."),
                                          QStringLiteral("N"), QStringLiteral("10"));
    parser.addOptions({framesOption, roundsOption});
    parser.process(app);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *stack = new PageStack;
    layout->addWidget(stack);
    window.resize(1440, 900);
    window.show();

    int status = 0;
    auto done = measure(stack, std::max(1, parser.value(framesOption).toInt()),
                        std::max(1, parser.value(roundsOption).toInt()))
                    .then([&](int result) {
                        status = result;
                        app.quit();
                    });
    app.exec();
    return status;
}
