#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tamsu {

// One shadow cast by a rounded box: a colour, an offset, a blur radius and a spread, with the
// blur radius meaning what it means in the design (a Gaussian of sigma = 0.57735 * blur + 0.5).
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    qreal sigma() const;
    bool operator==(const BoxShadow &) const = default;
};

// How far the shadows reach beyond the box on each side.
QMarginsF shadowExtent(const QList<BoxShadow> &shadows);

// Paints the shadows of a box with the given corner radius (the box itself is not painted).
// Blurred shapes are cached, so painting the same card again costs one image blit.
void paintBoxShadows(QPainter &painter, const QRectF &box, qreal cornerRadius,
                     const QList<BoxShadow> &shadows);

// Casts the shadows of a widget's rounded box onto its parent: a sibling placed just under the
// widget that follows its geometry, visibility and parent. The shadow reaches outside the
// widget's rectangle as the design's shadows do, nests freely (a shadowed button in a shadowed
// card) and never renders the widget offscreen, so a shadowed card repaints as cheaply as a plain
// one. It goes away with its widget.
class DropShadow : public QWidget {
    Q_OBJECT
public:
    DropShadow(QWidget *target, const QList<BoxShadow> &shadows, qreal cornerRadius);

    // The shadow cast by a widget, or null.
    static DropShadow *of(const QWidget *target);

    QWidget *target() const { return m_target; }
    const QList<BoxShadow> &shadows() const { return m_shadows; }
    void setShadows(const QList<BoxShadow> &shadows);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    QList<BoxShadow> m_shadows;
    qreal m_cornerRadius;
};

} // namespace tamsu
