// Puts six 12-megapixel JPEGs (4000 x 3000) into a "Tamsu" folder and opens the showcase deck
// on a page, as the home page does. Prints:
//  - when the deck first painted (with its cards' gradients) and when every image had arrived,
//  - the UI thread's longest stall from opening until the last image arrived,
//  - the median and 90th percentile of one flip frame (the deck painted mid-flip).
//
//   showcase_bench [runs] [--cache folder]   (the JPEGs are kept in the cache folder between runs)

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

#include "bench_common/bench_util.h"
#include "utils/thumbnail_loader.h"
#include "widgets/showcase_card_stack.h"
#include "widgets/spinner.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// The deck hides its progress ring once the first card face is ready to paint.
bool cardsShown(ShowcaseCardStack &deck)
{
    const auto *ring = deck.findChild<Spinner *>();
    return !deck.isLoading() && ring && !ring->isVisible();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 3;
    const qsizetype cacheArg = args.indexOf(QStringLiteral("--cache"));
    const QString cache = cacheArg > 0 && cacheArg + 1 < args.size()
                              ? args.at(cacheArg + 1)
                              : QDir::temp().filePath(QStringLiteral("tamsu-bench-images"));

    QTemporaryDir documents;
    const QString tamsu = documents.filePath(QStringLiteral("Tamsu"));
    QDir().mkpath(tamsu);
    for (int i = 0; i < 6; ++i) {
        QFile::link(bench::cachedJpeg(cache, QSize(4000, 3000), i),
                    QDir(tamsu).filePath(QStringLiteral("tamsu_big_%1.jpg").arg(i)));
    }
    bench::DocumentsFolder folders(documents.path());

    std::printf("%4s %16s %20s %16s %18s %16s\n", "run", "first paint (ms)", "images shown (ms)",
                "UI stall (ms)", "flip median (ms)", "flip p90 (ms)");
    for (int run = 1; run <= runs; ++run) {
        QWidget page;
        page.resize(420, 760);
        auto *layout = new QVBoxLayout(&page);
        // The page is on screen already when the deck is built into it, as on the home page.
        page.show();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QElapsedTimer clock;
        bench::StallMonitor stall;
        clock.start();
        stall.start();
        auto *deck = new ShowcaseCardStack(320, 4s, &page);
        layout->addWidget(deck);
        layout->addStretch();
        QImage frame(deck->size() * deck->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(deck->devicePixelRatioF());
        double firstPaint = -1;
        while (!deck->facesReady() && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (firstPaint < 0 && cardsShown(*deck)) {
                deck->render(&frame);
                firstPaint = clock.nsecsElapsed() / 1e6;
            }
        }
        const double arrived = clock.nsecsElapsed() / 1e6;
        const double longestStall = stall.stop();

        // Flip frames: the deck painted at every step of a running flip, faces already made.
        std::vector<double> flips;
        for (int flip = 0; flip < 5; ++flip) {
            const QPoint centre = deck->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, deck->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, deck->mapToGlobal(centre), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(deck, &press);
            QCoreApplication::sendEvent(deck, &release);
            while (deck->isFlipping()) {
                QElapsedTimer paint;
                paint.start();
                deck->render(&frame);
                flips.push_back(paint.nsecsElapsed() / 1e6);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
            }
        }
        std::printf("%4d %16.1f %20.1f %16.1f %18.2f %16.2f\n", run, firstPaint, arrived, longestStall,
                    bench::percentile(flips, 0.5), bench::percentile(flips, 0.9));
    }
    return 0;
}
