#pragma once

#include <QEasingCurve>
#include <QPointF>

namespace tamsu::curves {

// A cubic Bezier from (0,0) to (1,1) through the control points c1 and c2, as CSS's
// cubic-bezier() writes it.
QEasingCurve cubicBezier(QPointF c1, QPointF c2);

// The standard animation curves by their usual names (cubic Béziers from (0,0) to (1,1)).
QEasingCurve easeOut();
QEasingCurve easeInOut();
QEasingCurve easeOutCubic();
QEasingCurve easeInOutCubic();

// The progress of a sub-animation that runs over [begin, end] of a parent animation's 0..1,
// shaped by a curve: 0 before begin, 1 after end.
qreal interval(qreal t, qreal begin, qreal end, const QEasingCurve &curve);

} // namespace tamsu::curves
