// Measures the library and its preview on folders the benchmark makes:
//  1. 5,000 small JPEGs (640 x 480): the folder scan with its sort; the first paint of the grid
//     after the screen is opened; scrolling from top to bottom (each frame: scroll, let arrived
//     thumbnails in, paint), its slowest frame and the resident memory;
//  2. 200 JPEGs of 12 megapixels: the first paint and the UI thread's longest stall until the
//     thumbnails in view have arrived;
//  3. the preview of a 12-megapixel image: the first paint of the image, and zoom frames from
//     1x to 4x and back.
//
//   library_bench [--small N] [--large N] [--cache folder]
// Large JPEGs are made once and kept in the cache folder (they take a while to encode).

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

#include "bench_common/bench_util.h"
#include "screens/library_controller.h"
#include "screens/library_grid.h"
#include "screens/library_preview.h"
#include "screens/library_screen.h"
#include "utils/image_folder.h"

using namespace tamsu;

namespace {

int option(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() && args.at(at + 1).toInt() > 0 ? args.at(at + 1).toInt() : fallback;
}

// Fills a "Tamsu" folder with count files made from a few distinct images, a second apart.
QString fillFolder(const QString &documents, const QStringList &sources, int count, bool link)
{
    const QString tamsu = QDir(documents).filePath(QStringLiteral("Tamsu"));
    QDir().mkpath(tamsu);
    const QDateTime newest = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const QString path =
            QDir(tamsu).filePath(QStringLiteral("tamsu_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        const QString &source = sources.at(i % sources.size());
        if (link) {
            QFile::link(source, path);
        } else {
            QFile::copy(source, path);
            QFile file(path);
            if (file.open(QIODevice::ReadWrite)) {
                file.setFileTime(newest.addSecs(-i), QFileDevice::FileModificationTime);
            }
        }
    }
    return tamsu;
}

bool visibleThumbnailsArrived(LibraryGrid *grid)
{
    const QSize pixels = QSize(1, 1) * int(std::ceil(grid->tileSize() * grid->devicePixelRatioF()));
    for (int i = 0; i < grid->files().size(); ++i) {
        const QRectF tile = grid->tileRect(i);
        if (tile.top() > grid->viewport()->height()) {
            break;
        }
        if (tile.bottom() >= 0 && !grid->thumbnails().find(grid->files().at(i), pixels)) {
            return false;
        }
    }
    return true;
}

struct Opened {
    double firstPaint = 0;
    double thumbnails = 0;
    double stall = 0;
};

// Opens the library in a shown window and waits for the first paint and the thumbnails in view.
Opened openLibrary(QWidget &window, LibraryScreen *&screen)
{
    bench::StallMonitor stall;
    QElapsedTimer clock;
    Opened result;
    stall.start();
    clock.start();
    screen = new LibraryScreen;
    window.layout()->addWidget(screen);
    while (screen->controller().isLoading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QImage frame(screen->size(), QImage::Format_ARGB32_Premultiplied);
    screen->render(&frame);
    result.firstPaint = clock.nsecsElapsed() / 1e6;
    while (!visibleThumbnailsArrived(screen->grid()) && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        screen->grid()->viewport()->render(&frame);
    }
    result.thumbnails = clock.nsecsElapsed() / 1e6;
    result.stall = stall.stop();
    return result;
}

// A 1240 x 800 window on screen into which the library is opened.
struct LibraryWindow {
    QWidget window;
    LibraryScreen *screen = nullptr;
    Opened opened;

    LibraryWindow()
    {
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(1240, 800);
        window.show();
        QCoreApplication::processEvents();
        opened = openLibrary(window, screen);
    }
};

void smallFolder(int count)
{
    QTemporaryDir documents;
    QTemporaryDir sources;
    QStringList distinct;
    for (int i = 0; i < 16; ++i) {
        distinct.append(bench::cachedJpeg(sources.path(), QSize(640, 480), i));
    }
    const QString tamsu = fillFolder(documents.path(), distinct, count, false);
    bench::DocumentsFolder folders(documents.path());

    std::vector<double> scans;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const ImageFolderScan scan = scanImageFolder(tamsu);
        scans.push_back(clock.nsecsElapsed() / 1e6);
        if (int(scan.files.size()) != count) {
            std::printf("scan found %zu of %d files\n", scan.files.size(), count);
        }
    }

    LibraryWindow shown;
    const Opened &opened = shown.opened;
    LibraryGrid *grid = shown.screen->grid();
    QScrollBar *bar = grid->verticalScrollBar();
    QImage frame(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<double> paints;
    double peakMb = bench::residentMb();
    for (int value = 0; value <= bar->maximum(); value += 120) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(value);
        QCoreApplication::processEvents();
        const qint64 painting = clock.nsecsElapsed();
        grid->viewport()->render(&frame);
        paints.push_back((clock.nsecsElapsed() - painting) / 1e6);
        frames.push_back(clock.nsecsElapsed() / 1e6);
        peakMb = std::max(peakMb, bench::residentMb());
    }
    std::printf("library, %d small JPEGs (640x480), grid 1240 wide:\n", count);
    std::printf("  folder scan and sort: median %.1f ms, worst %.1f ms\n", bench::percentile(scans, 0.5),
                bench::percentile(scans, 1));
    std::printf(
        "  first grid paint after opening: %.1f ms; thumbnails in view: %.1f ms; longest UI stall: %.1f ms\n",
        opened.firstPaint, opened.thumbnails, opened.stall);
    std::printf("  scrolling top to bottom, %zu frames: median %.2f ms, p99 %.2f ms, worst %.2f ms; peak "
                "resident %.0f MB\n",
                frames.size(), bench::percentile(frames, 0.5), bench::percentile(frames, 0.99),
                bench::percentile(frames, 1), peakMb);
    std::printf("  of which painting the grid: median %.2f ms, p99 %.2f ms\n", bench::percentile(paints, 0.5),
                bench::percentile(paints, 0.99));
}

void largeFolder(int count, const QString &cache)
{
    QTemporaryDir documents;
    QStringList distinct;
    for (int i = 0; i < 10; ++i) {
        distinct.append(bench::cachedJpeg(cache, QSize(4000, 3000), i));
    }
    fillFolder(documents.path(), distinct, count, true);
    bench::DocumentsFolder folders(documents.path());
    const LibraryWindow shown;
    const Opened &opened = shown.opened;
    std::printf("library, %d JPEGs of 12 megapixels (4000x3000):\n", count);
    std::printf(
        "  first grid paint: %.1f ms; thumbnails in view: %.1f ms; longest UI stall until then: %.1f ms\n",
        opened.firstPaint, opened.thumbnails, opened.stall);
}

void preview(const QString &cache)
{
    const QString path = bench::cachedJpeg(cache, QSize(4000, 3000), 0);
    std::vector<double> firsts;
    std::vector<double> zooms;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        LibraryPreview preview({path}, 0, [](QString) -> QCoro::Task<> { co_return; });
        preview.resize(1440, 900);
        preview.show();
        ZoomableImage *page = preview.pageAt(0);
        QImage frame(preview.size(), QImage::Format_ARGB32_Premultiplied);
        while (!page->hasImage() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        preview.render(&frame);
        firsts.push_back(clock.nsecsElapsed() / 1e6);

        const QPointF anchor(page->width() * 0.4, page->height() * 0.45);
        for (int step = 0; step < 60; ++step) {
            QElapsedTimer zoom;
            zoom.start();
            page->zoomBy(step < 30 ? 1.05 : 1 / 1.05, anchor);
            page->render(&frame);
            zooms.push_back(zoom.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
        }
    }
    std::printf("preview of a 12-megapixel JPEG at 1440x900:\n");
    std::printf("  first paint of the image: median %.1f ms, worst %.1f ms\n", bench::percentile(firsts, 0.5),
                bench::percentile(firsts, 1));
    std::printf("  zoom frames 1x to 4x and back: median %.2f ms, p90 %.2f ms\n",
                bench::percentile(zooms, 0.5), bench::percentile(zooms, 0.9));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype cacheArg = args.indexOf(QStringLiteral("--cache"));
    const QString cache = cacheArg > 0 && cacheArg + 1 < args.size()
                              ? args.at(cacheArg + 1)
                              : QDir::temp().filePath(QStringLiteral("tamsu-bench-images"));
    smallFolder(option(args, QStringLiteral("--small"), 5000));
    largeFolder(option(args, QStringLiteral("--large"), 200), cache);
    preview(cache);
    return 0;
}
