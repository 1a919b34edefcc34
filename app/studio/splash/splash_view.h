#pragma once

#include "studio/splash/splash_painter.h"

#include <QElapsedTimer>
#include <QWidget>

#include <optional>

class QAbstractAnimation;

namespace tamsu {

// The full-size cover the studio shows over its web views while the studio page loads:
// the animated wordmark and a status line, or a message. It swallows every click, drag
// and wheel turn over it, so nothing below reacts while it is shown.
//
// Once its window holds a web view, its frames are drawn in a frameless window of their own kept
// over the splash's place: a window that holds a web view composes all of itself with OpenGL on
// every update, and the animation's 60 updates a second would recompose the whole window each
// time, taking the processor from the page loading below (on a software renderer, several times
// the page's own load). A child window cannot help: Qt 6.4 flushes it through the window's
// OpenGL composition too. While a dialog, another page or a snack bar is above the splash, it
// draws in the window like any widget, so nothing hides what is above it.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(std::optional<QString> message = std::nullopt, QWidget *parent = nullptr);
    ~SplashView() override;

    const std::optional<QString> &message() const { return m_painter.message(); }
    // Shows another message; the animation goes on where it was.
    void setMessage(std::optional<QString> message);

    // Time since the view was created, advanced on every frame.
    const ElapsedNotifier &elapsed() const { return m_elapsed; }

    // The window that draws the frames while nothing covers the splash; null until the splash's
    // window composes with textures.
    QWidget *canvas() const { return m_canvas; }

protected:
    void paintEvent(QPaintEvent *event) override;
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
    void repaintFrame();
    bool composedWithTextures() const;
    static bool windowsCanBePlaced();
    // A dialog, another page or a snack bar is above the splash.
    bool covered() const;
    // Makes the canvas once the window composes with textures, and shows it while nothing
    // covers the splash.
    void placeCanvas();

    ElapsedNotifier m_elapsed;
    SplashPainter m_painter;
    QElapsedTimer m_clock;
    QAbstractAnimation *m_ticker;
    QWidget *m_canvas = nullptr;
};

} // namespace tamsu
