#pragma once

#include <QRasterWindow>

namespace tamsu {

class SplashPainter;

// A native child window that draws the splash's frames with a backing store of its own. The
// screen gets what it draws without the rest of the program's window being composed again, and
// as a child of that window it moves, minimises, shades and changes desktop with it. It takes
// neither focus nor input: clicks reach the splash below it.
class SplashSurface : public QRasterWindow {
    Q_OBJECT
public:
    explicit SplashSurface(const SplashPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const SplashPainter &m_painter;
};

} // namespace tamsu
