#pragma once

#include "studio/splash/splash_painter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class QWindow;

namespace tamsu {

class SplashSurface;

// The full-size cover the studio shows over its web views while the studio page loads:
// the animated wordmark and a status line, or a message. It swallows every click, drag
// and wheel turn over it, so nothing below reacts while it is shown.
//
// Once its window holds a web view, the window composes all of itself with OpenGL on every
// update, and each animation frame would recompose the whole window (on a software renderer, far
// more work than the page loading below). The frames then go to a native child window of their
// own over the splash (a SplashSurface), which the screen gets alone and which follows the
// program's window as any part of it does. While a dialog, another page or a snack bar is above
// the splash, it draws in the window like any widget, at a lower rate, so nothing hides what is
// above it. Each frame redraws only the part that moves, and no frame is drawn while the window
// is not exposed (minimised, or on another desktop).
class SplashView : public QWidget {
    Q_OBJECT
public:
    // The time between frames: on the splash's own surface or on a window drawn by raster alone,
    // and in a window composed with OpenGL while something covers the splash.
    static constexpr std::chrono::milliseconds frameInterval{33};
    static constexpr std::chrono::milliseconds coveredFrameInterval{100};

    explicit SplashView(std::optional<QString> message = std::nullopt, QWidget *parent = nullptr);
    ~SplashView() override;

    const std::optional<QString> &message() const { return m_painter.message(); }
    // Shows another message; the animation goes on where it was.
    void setMessage(std::optional<QString> message);

    // Time since the view was created, advanced on every frame.
    const ElapsedNotifier &elapsed() const { return m_elapsed; }

    // The child window that draws the frames while nothing covers the splash; null until the
    // splash's window composes with textures.
    QWindow *surface() const;
    // Frames are being drawn (the splash is shown and its window is on screen).
    bool ticking() const { return m_ticker.isActive(); }
    std::chrono::milliseconds tickInterval() const { return m_ticker.intervalAsDuration(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateAccessibleName();
    void tick();
    // Repaints the part that moves, or the whole splash.
    void repaintFrame(bool whole);
    bool composedWithTextures() const;
    static bool childWindowsFollow();
    // A dialog, another page or a snack bar is above the splash.
    bool covered() const;
    // Makes the surface once the window composes with textures, shows it while nothing covers
    // the splash, and runs the frames at the rate that fits, or stops them.
    void place();
    // Follows the exposure of the window the splash is in (its native window may be made anew).
    void watchWindow();

    ElapsedNotifier m_elapsed;
    SplashPainter m_painter;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    SplashSurface *m_surface = nullptr;
    QWidget *m_surfaceHost = nullptr;
    QPointer<QWindow> m_watched;
};

} // namespace tamsu
