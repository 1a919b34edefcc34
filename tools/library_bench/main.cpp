// Measures the library and its preview on folders the benchmark makes:
//  1. 5,000 small JPEGs (640 x 480): the folder scan with its sort; the first paint of the grid
//     after the screen is opened; scrolling from top to bottom (each frame: scroll, let arrived
//     thumbnails in and paint the window as the program does), its slowest frame and the resident
//     memory;
//  2. 200 JPEGs of 12 megapixels: the first paint and the UI thread's longest stall until the
//     thumbnails in view have arrived;
//  3. the preview of a 12-megapixel image: the first paint of the image, and zoom frames from
//     1x to 4x and back.
// A shared machine slows any frame, so each figure comes with a reference of fixed work measured
// in the same run beside it: for a scroll frame, drawing as many tile images with no library
// around them; for the stall, the same decodes with no screen; for the preview, the decode alone.
//
//   library_bench [--small N] [--large N] [--cache folder]
// Large JPEGs are made once and kept in the cache folder (they take a while to encode).

#include <QApplication>
#include <QDir>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

#include "bench_common/bench_util.h"
#include "screens/library/library_controller.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_preview.h"
#include "screens/library/library_screen.h"
#include "utils/image_decoding.h"
#include "utils/image_folder.h"
#include "utils/thumbnail_loader.h"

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

// Counts a widget's paint events and how much of it they cover.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    int count() const { return m_count; }
    double averageShare() const { return m_count ? m_share / m_count : 0; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRect rect = static_cast<QPaintEvent *>(event)->rect();
            ++m_count;
            m_share +=
                double(rect.width()) * rect.height() / std::max(1, m_widget->width() * m_widget->height());
        }
        return false;
    }

private:
    QWidget *m_widget;
    int m_count = 0;
    double m_share = 0;
};

// The fixed work of one grid frame without the library: as many tile-sized images as the grid
// shows, drawn onto an image of the viewport's size with the grid's render hints.
class TileReference {
public:
    explicit TileReference(LibraryGrid *grid)
        : m_target(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied)
    {
        const int side = int(grid->tileSize());
        const int columns = grid->columnCount();
        const int rows = grid->viewport()->height() / (side + LibraryGrid::spacing) + 2;
        for (int i = 0; i < columns * rows; ++i) {
            QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
            tile.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
            m_tiles.append({QRectF(LibraryGrid::sidePadding + (i % columns) * (side + LibraryGrid::spacing),
                                   (i / columns) * (side + LibraryGrid::spacing), side, side),
                            tile});
        }
    }
    // Draws the tiles; answers the milliseconds it took.
    double draw()
    {
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&m_target);
        painter.fillRect(m_target.rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto &[rect, image] : std::as_const(m_tiles)) {
            painter.drawImage(rect, image);
        }
        painter.end();
        return clock.nsecsElapsed() / 1e6;
    }

private:
    QImage m_target;
    QList<QPair<QRectF, QImage>> m_tiles;
};

struct Opened {
    double built = 0;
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
    result.built = clock.nsecsElapsed() / 1e6;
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

// The UI thread's longest stall while the thumbnails the grid shows are decoded again by a loader
// of their own, with no screen: what the decoding workers and the machine alone cost the UI thread.
double decodeWithoutScreen(LibraryGrid *grid)
{
    const QSize pixels = QSize(1, 1) * int(std::ceil(grid->tileSize() * grid->devicePixelRatioF()));
    ThumbnailLoader loader(ThumbnailLoader::Fit::fill, 96LL * 1024 * 1024, LibraryGrid::cornerFraction);
    QStringList shown;
    for (int i = 0; i < grid->files().size() && grid->tileRect(i).top() <= grid->viewport()->height(); ++i) {
        shown.append(grid->files().at(i));
    }
    bench::StallMonitor stall;
    QElapsedTimer clock;
    stall.start();
    clock.start();
    for (const QString &path : std::as_const(shown)) {
        loader.request(path, pixels);
    }
    const auto arrived = [&] {
        return std::all_of(shown.begin(), shown.end(),
                           [&](const QString &path) { return loader.find(path, pixels); });
    };
    while (!arrived() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return stall.stop();
}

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
    PaintCounter painted(grid->viewport());
    TileReference reference(grid);
    std::vector<double> frames;
    std::vector<double> references;
    int slowFrames = 0;
    int slowWithSlowReference = 0;
    double peakMb = bench::residentMb();
    for (int value = 0; value <= bar->maximum(); value += 120) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(value);
        // The scroll, the thumbnails that arrived and the window's paint, as the program runs them.
        QCoreApplication::processEvents();
        frames.push_back(clock.nsecsElapsed() / 1e6);
        references.push_back(reference.draw());
        if (frames.back() >= 32) {
            ++slowFrames;
            slowWithSlowReference += references.back() >= 32 ? 1 : 0;
        }
        peakMb = std::max(peakMb, bench::residentMb());
    }
    std::printf("library, %d small JPEGs (640x480), grid 1240 wide:\n", count);
    std::printf("  folder scan and sort: median %.1f ms, worst %.1f ms\n", bench::percentile(scans, 0.5),
                bench::percentile(scans, 1));
    std::printf(
        "  first grid paint after opening: %.1f ms (building the screen %.1f ms); thumbnails in view: "
        "%.1f ms; longest UI stall: %.1f ms\n",
        opened.firstPaint, opened.built, opened.thumbnails, opened.stall);
    std::printf("  scrolling top to bottom, %zu frames: median %.2f ms, p99 %.2f ms, worst %.2f ms; peak "
                "resident %.0f MB\n",
                frames.size(), bench::percentile(frames, 0.5), bench::percentile(frames, 0.99),
                bench::percentile(frames, 1), peakMb);
    std::printf("  paints of the grid per frame %.2f, each covering %.0f%% of it on average\n",
                double(painted.count()) / double(frames.size()), painted.averageShare() * 100);
    std::printf("  reference (the tiles in view drawn alone): median %.2f ms, p99 %.2f ms, worst %.2f ms\n",
                bench::percentile(references, 0.5), bench::percentile(references, 0.99),
                bench::percentile(references, 1));
    std::printf("  frames of 32 ms or more: %d, of which %d had a reference of 32 ms or more right after\n",
                slowFrames, slowWithSlowReference);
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
    std::vector<double> firstPaints;
    std::vector<double> arrivals;
    std::vector<double> stalls;
    std::vector<double> referenceStalls;
    for (int round = 0; round < 3; ++round) {
        const LibraryWindow shown;
        firstPaints.push_back(shown.opened.firstPaint);
        arrivals.push_back(shown.opened.thumbnails);
        stalls.push_back(shown.opened.stall);
        referenceStalls.push_back(decodeWithoutScreen(shown.screen->grid()));
    }
    std::printf("library, %d JPEGs of 12 megapixels (4000x3000), 3 rounds (median, worst):\n", count);
    std::printf("  first grid paint: %.1f ms, %.1f ms; thumbnails in view: %.1f ms, %.1f ms\n",
                bench::percentile(firstPaints, 0.5), bench::percentile(firstPaints, 1),
                bench::percentile(arrivals, 0.5), bench::percentile(arrivals, 1));
    std::printf(
        "  longest UI stall until then: %.1f ms, %.1f ms; reference (the same decodes with no screen): "
        "%.1f ms, %.1f ms\n",
        bench::percentile(stalls, 0.5), bench::percentile(stalls, 1), bench::percentile(referenceStalls, 0.5),
        bench::percentile(referenceStalls, 1));
}

void preview(const QString &cache)
{
    const QString path = bench::cachedJpeg(cache, QSize(4000, 3000), 0);
    std::vector<double> firsts;
    std::vector<double> decodes;
    std::vector<double> overheads;
    std::vector<double> zooms;
    for (int run = 0; run < 7; ++run) {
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

        // The reference: the same fitted decode on a worker, with nothing else around it.
        const QSize bounds = page->size() * page->devicePixelRatioF();
        clock.restart();
        QFuture<QImage> decoding =
            QtConcurrent::run([path, bounds] { return decodeImageToFit(path, bounds); });
        decoding.waitForFinished();
        decodes.push_back(clock.nsecsElapsed() / 1e6);
        overheads.push_back(firsts.back() - decodes.back());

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
    std::printf("preview of a 12-megapixel JPEG at 1440x900, 7 rounds:\n");
    std::printf("  first paint of the image: median %.1f ms, best %.1f ms, worst %.1f ms\n",
                bench::percentile(firsts, 0.5), bench::percentile(firsts, 0), bench::percentile(firsts, 1));
    std::printf(
        "  reference (the fitted decode alone): median %.1f ms; first paint minus it, per round: median "
        "%.1f ms\n",
        bench::percentile(decodes, 0.5), bench::percentile(overheads, 0.5));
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
    {
        // In the program the library opens after other screens have been drawn, with the fonts
        // and styles loaded: open it once on an empty folder first.
        QTemporaryDir empty;
        bench::DocumentsFolder folders(empty.path());
        const LibraryWindow warmUp;
    }
    smallFolder(option(args, QStringLiteral("--small"), 5000));
    largeFolder(option(args, QStringLiteral("--large"), 200), cache);
    preview(cache);
    return 0;
}
