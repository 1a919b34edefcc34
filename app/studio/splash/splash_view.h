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

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateAccessibleName();

    ElapsedNotifier m_elapsed;
    SplashPainter m_painter;
    QElapsedTimer m_clock;
    QAbstractAnimation *m_ticker;
};

} // namespace tamsu
