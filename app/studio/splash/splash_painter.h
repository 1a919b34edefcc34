#pragma once

#include "studio/widgets/painted_text.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <optional>

class QPainter;

namespace tamsu {

class WordmarkLayout;

// The time elapsed since the splash started, as a value others can watch.
class ElapsedNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::chrono::microseconds value() const { return m_value; }
    void setValue(std::chrono::microseconds value);

Q_SIGNALS:
    void changed();

private:
    std::chrono::microseconds m_value{0};
};

// Draws one frame of the splash: the wordmark's looping 2.8 s animation on black and
// the status line under it ("Loading studio" with its dots, or a message). The frame
// depends only on the elapsed time, so the view repaints on each tick of the notifier
// without building anything anew.
class SplashPainter {
public:
    // The length of one cycle of the wordmark's animation, in seconds.
    static constexpr double cycleSeconds = 2.8;

    SplashPainter(const ElapsedNotifier *elapsed, std::optional<QString> message);

    const ElapsedNotifier *elapsed() const { return m_elapsed; }
    const std::optional<QString> &message() const { return m_message; }

    // A new painter needs a repaint when it shows another message or follows another clock.
    bool shouldRepaint(const SplashPainter &previous) const;

    void paint(QPainter &painter, const QSizeF &size) const;
    // The part of a canvas of the given size that changes from one frame to the next: the
    // wordmark's letters and dot over their whole motion, and the loading line while it shows.
    // The rest stays black, or shows the message, until the size or the message changes.
    QRectF movingArea(const QSizeF &size) const;

    // The status line's style: grey, 15 px, regular weight, lines 1.25 times as tall.
    static const PaintedTextStyle &statusStyle();
    // The wordmark at size 72, made on first use and kept for the whole process.
    static const WordmarkLayout &wordmark();
    // Where the wordmark's letters stand on a canvas of the given height.
    static double baselineFor(double height);

private:
    void paintWordmark(QPainter &painter, const QSizeF &size, double phase) const;
    void paintStatus(QPainter &painter, const QSizeF &size, double seconds) const;

    const ElapsedNotifier *m_elapsed;
    std::optional<QString> m_message;
};

} // namespace tamsu
