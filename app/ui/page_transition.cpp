#include "ui/page_transition.h"

#include "ui/curves.h"

namespace tamsu {

// The desktop page route's curves: a quick start that eases out when entering, and the mirror
// image when leaving.
PageTransition PageTransition::platformDefault()
{
    PageTransition t;
    t.kind = Kind::slide;
    t.duration = std::chrono::milliseconds(300);
    t.reverseDuration = std::chrono::milliseconds(300);
    t.curve = curves::cubicBezier(QPointF(0.35, 0.91), QPointF(0.33, 0.97));
    t.reverseCurve = curves::cubicBezier(QPointF(0.67, 0.03), QPointF(0.65, 0.09));
    return t;
}

PageTransition PageTransition::none()
{
    PageTransition t;
    t.kind = Kind::none;
    t.duration = std::chrono::milliseconds(0);
    t.reverseDuration = std::chrono::milliseconds(0);
    return t;
}

PageTransition PageTransition::fade(std::chrono::milliseconds duration)
{
    return fade(duration, duration);
}

PageTransition PageTransition::fade(std::chrono::milliseconds duration,
                                    std::chrono::milliseconds reverseDuration)
{
    PageTransition t;
    t.kind = Kind::fade;
    t.duration = duration;
    t.reverseDuration = reverseDuration;
    return t;
}

PageTransition PageTransition::fadeEaseInOut(std::chrono::milliseconds duration)
{
    PageTransition t = fade(duration);
    t.curve = curves::cubicBezier(QPointF(0.42, 0.0), QPointF(0.58, 1.0));
    t.reverseCurve = t.curve;
    return t;
}

qreal PageTransition::progress(qreal fraction, bool forward) const
{
    const qreal f = qBound<qreal>(0.0, fraction, 1.0);
    // Leaving runs the route's animation from 1 back to 0 through the curve.
    return forward ? curve.valueForProgress(f) : reverseCurve.valueForProgress(1.0 - f);
}

} // namespace tamsu
