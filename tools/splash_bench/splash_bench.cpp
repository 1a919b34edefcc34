// Paints splash frames at 1440 x 900 into an image of the kind a window's backing store
// uses and prints the median, the 90th percentile and the worst paint time. The first
// frame, which lays out the wordmark once for the whole process, is reported apart.
//
//   splash_bench [frames] [--png file seconds]   (the PNG option saves one frame to look at)

#include "studio/splash/splash_painter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tamsu;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QSize size(1440, 900);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    ElapsedNotifier elapsed;
    const SplashPainter painter(&elapsed, std::nullopt);

    const qsizetype png = args.indexOf(QStringLiteral("--png"));
    if (png > 0 && png + 2 < args.size()) {
        elapsed.setValue(std::chrono::microseconds(qRound64(args.at(png + 2).toDouble() * 1e6)));
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
        canvas.end();
        return image.save(args.at(png + 1)) ? 0 : 1;
    }

    const int frames = args.size() > 1 ? std::max(10, args.at(1).toInt()) : 2000;
    QElapsedTimer clock;
    auto paintAt = [&](std::chrono::microseconds at) {
        elapsed.setValue(at);
        clock.start();
        QPainter canvas(&image);
        painter.paint(canvas, QSizeF(size));
        canvas.end();
        return clock.nsecsElapsed() / 1000.0;
    };

    const double first = paintAt(std::chrono::microseconds(0));
    std::vector<double> times;
    times.reserve(frames);
    // Frames 16.7 ms apart, so every moment of the cycle and every dot count is drawn.
    for (int frame = 1; frame <= frames; ++frame) {
        times.push_back(paintAt(std::chrono::microseconds(frame * 16'667)));
    }
    std::sort(times.begin(), times.end());
    std::printf("splash frame 1440x900, %d frames: median %.3f ms, p90 %.3f ms, worst %.3f ms "
                "(first frame with the wordmark's layout: %.3f ms)\n",
                frames, times[times.size() / 2] / 1000, times[times.size() * 9 / 10] / 1000,
                times.back() / 1000, first / 1000);
    return 0;
}
