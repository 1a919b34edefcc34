/*
 * Builds QEasingCurve objects from single cubic Bézier segments ending at (1,1), names four common
 * CSS-style curves, and maps a parent animation's progress into a sub-range.
 */
#include "ui/curves.h"

namespace tamsu::curves {

QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

namespace {
QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2)
{
    return cubicBezier(QPointF(x1, y1), QPointF(x2, y2));
}
} // namespace

QEasingCurve easeOut()
{
    return bezier(0.0, 0.0, 0.58, 1.0);
}

QEasingCurve easeInOut()
{
    return bezier(0.42, 0.0, 0.58, 1.0);
}

QEasingCurve easeOutCubic()
{
    return bezier(0.215, 0.61, 0.355, 1.0);
}

QEasingCurve easeInOutCubic()
{
    return bezier(0.645, 0.045, 0.355, 1.0);
}

qreal interval(qreal t, qreal begin, qreal end, const QEasingCurve &curve)
{
    // When begin equals end, every t hits one of these two early returns, so the division below
    // never divides by zero.
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    return curve.valueForProgress((t - begin) / (end - begin));
}

} // namespace tamsu::curves
