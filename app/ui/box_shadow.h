#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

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

// Gives a widget the shadows of its rounded box. The shadow is painted outside the widget's own
// rectangle, behind it, and the widget itself is painted directly (not through an offscreen
// copy), so a card with a shadow repaints as cheaply as one without.
class BoxShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit BoxShadowEffect(const QList<BoxShadow> &shadows, qreal cornerRadius, QObject *parent = nullptr);

    const QList<BoxShadow> &shadows() const { return m_shadows; }
    void setShadows(const QList<BoxShadow> &shadows);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    QList<BoxShadow> m_shadows;
    qreal m_cornerRadius;
};

} // namespace tamsu
