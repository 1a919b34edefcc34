#pragma once

#include <QEasingCurve>

#include <chrono>

namespace tamsu {

// How a route enters and leaves the page stack.
struct PageTransition {
    enum class Kind {
        none,  // appears and disappears at once
        slide, // the platform's default: slides in from the trailing edge over the page below
        fade,  // the new page's opacity runs from 0 to 1 over the page below
    };

    Kind kind = Kind::slide;
    std::chrono::milliseconds duration{300};
    std::chrono::milliseconds reverseDuration{300};
    // Applied to the route's progress while it enters; leaving runs the same curve backwards.
    QEasingCurve curve{QEasingCurve::Linear};
    // Leaving uses its own curve when the entering curve is asymmetric (the slide's ease-out).
    QEasingCurve reverseCurve{QEasingCurve::Linear};

    // The platform's default page transition: 300 ms, sliding in from the trailing edge while the
    // page below moves a third of the way out (the desktop form of the standard page route).
    static PageTransition platformDefault();
    // No animation; used for the first page of a stack.
    static PageTransition none();
    // A fade of the given length in and out, the opacity following the route's animation directly.
    static PageTransition fade(std::chrono::milliseconds duration);
    // The same fade along an ease-in-out curve.
    static PageTransition fadeEaseInOut(std::chrono::milliseconds duration);
    // A fade with separate lengths for entering and leaving.
    static PageTransition fade(std::chrono::milliseconds duration, std::chrono::milliseconds reverseDuration);

    // The route's visible progress (0 hidden, 1 fully shown) after the given fraction of its
    // entering (forward) or leaving (backward) animation.
    qreal progress(qreal fraction, bool forward) const;
};

} // namespace tamsu
