/*
 * Holds the showcase's state and moves it with two animations and two timers. m_flip runs the top
 * card from 0 to 1 and advances topIndex when it ends, m_pageTurn moves the carousel's position,
 * m_autoplay steps it at each interval, and m_wheelSettle settles it once wheel scrolling pauses.
 * The carousel callback is asked at each event, so the same press, step or tick acts on whichever
 * layout is showing. Changes end in changed(), and steps, presses and flips are ignored until
 * setCards has run.
 */
#include "widgets/showcase_deck.h"

#include <cmath>

#include "ui/curves.h"

namespace tamsu {

ShowcaseDeck::ShowcaseDeck(std::chrono::milliseconds interval, std::function<bool()> carousel,
                           QObject *parent)
    : QObject(parent)
    , m_interval(interval)
    , m_carousel(std::move(carousel))
{
    m_flip.setStartValue(0.0);
    m_flip.setEndValue(1.0);
    m_flip.setDuration(int(flipDuration.count()));
    // Each animation frame re-emits changed, so the widget repaints with the new flipProgress.
    connect(&m_flip, &QVariantAnimation::valueChanged, this, &ShowcaseDeck::changed);
    connect(&m_flip, &QVariantAnimation::finished, this, &ShowcaseDeck::onFlipFinished);

    // Animated turns go through setPosition, so its clamp and pageChanged apply to them too.
    connect(&m_pageTurn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPosition(value.toReal()); });

    connect(&m_autoplay, &QTimer::timeout, this, &ShowcaseDeck::autoplayTick);
    m_wheelSettle.setSingleShot(true);
    // A pause of 160 ms between scroll events ends a wheel gesture, and each scroll restarts this
    // single-shot timer.
    m_wheelSettle.setInterval(160);
    connect(&m_wheelSettle, &QTimer::timeout, this, [this] { settleCarousel(0); });
}

ShowcaseDeck::~ShowcaseDeck()
{
    m_autoplay.stop();
    m_flip.stop();
    m_pageTurn.stop();
}

void ShowcaseDeck::setCards(QList<ShowcaseCard> cards)
{
    m_cards = std::move(cards);
    m_loading = false;
    m_topIndex = 0;
    // The carousel starts in the middle of its pages, so the user can drag either way for long.
    m_page = int(m_cards.size()) * 1000;
    // Example: with five cards the carousel starts at page 5000 of pages 0 to 9999, and page 5000
    // shows card 0, the same as topIndex.
    m_position = m_page;
}

void ShowcaseDeck::startAutoplay()
{
    m_autoplayWanted = true;
    m_autoplay.stop();
    // With fewer than two cards it never autoplays, yet the wish is kept, so setHeld(false) tries
    // again.
    if (m_cards.size() >= 2 && !m_held) {
        m_autoplay.start(m_interval);
    }
}

void ShowcaseDeck::setHeld(bool held)
{
    m_held = held;
    if (held) {
        m_autoplay.stop();
    } else if (m_autoplayWanted) {
        startAutoplay();
    }
}

void ShowcaseDeck::step(int direction)
{
    if (m_loading || m_cards.isEmpty() || direction == 0) {
        return;
    }
    if (m_carousel()) {
        // From where it is heading, so quick presses add up.
        const qreal from = m_pageTurn.state() == QAbstractAnimation::Running ? m_pageTurn.endValue().toReal()
                                                                             : std::round(m_position);
        animateToPage(from + (direction > 0 ? 1 : -1), pageTurnDuration, curves::easeInOutCubic());
    } else if (direction > 0) {
        flipForward();
    } else if (!isFlipping()) {
        // Adding size minus one before the modulo wraps index 0 to the last card instead of a
        // negative index. This is skipped during a flip, whose end also changes the index.
        m_topIndex = (m_topIndex + int(m_cards.size()) - 1) % int(m_cards.size());
        Q_EMIT changed();
        Q_EMIT topIndexChanged(m_topIndex);
    }
}

void ShowcaseDeck::autoplayTick()
{
    if (m_carousel()) {
        // A tick during a drag is skipped; the repeating timer simply tries again at the next
        // interval.
        if (m_press && m_press->dragging) {
            return;
        }
        // Rounding first keeps autoplay landing on whole pages even when it fires during a settle.
        animateToPage(std::round(m_position) + 1, pageTurnDuration, curves::easeInOutCubic());
    } else {
        flipForward();
    }
}

void ShowcaseDeck::flipForward()
{
    if (m_loading || m_cards.isEmpty() || isFlipping()) {
        return;
    }
    m_flip.start();
}

void ShowcaseDeck::onFlipFinished()
{
    m_topIndex = (m_topIndex + 1) % int(m_cards.size());
    // Back to rest without a frame of the old top card at full progress.
    m_flip.setCurrentTime(0);
    Q_EMIT changed();
    Q_EMIT topIndexChanged(m_topIndex);
}

void ShowcaseDeck::setPosition(qreal position)
{
    // The clamp keeps the position within the pages that exist, 0 to n times pagesPerCard minus 1,
    // or at 0 when there are no cards.
    const qreal last = std::max<qreal>(0, qreal(m_cards.size()) * pagesPerCard - 1);
    m_position = std::clamp(position, 0.0, last);
    // pageChanged fires whenever the nearest page changes, for example when a drag passes 4000.5,
    // not only when a turn ends.
    const int page = qRound(m_position);
    if (page != m_page) {
        m_page = page;
        Q_EMIT pageChanged(m_page);
    }
    Q_EMIT changed();
}

void ShowcaseDeck::animateToPage(qreal target, std::chrono::milliseconds duration, const QEasingCurve &curve)
{
    m_pageTurn.stop();
    // Starting from the current position, even halfway through a turn, keeps the motion continuous
    // when a new turn replaces the old one.
    m_pageTurn.setStartValue(m_position);
    m_pageTurn.setEndValue(target);
    m_pageTurn.setDuration(int(duration.count()));
    m_pageTurn.setEasingCurve(curve);
    m_pageTurn.start();
}

void ShowcaseDeck::settleCarousel(qreal velocity)
{
    // A quick throw moves one page in its direction; otherwise the nearest page.
    qreal target = std::round(m_position);
    // The velocity is in pages per second, positive forward. Example: at 3000.2 a throw of +2 goes
    // to 3001 rather than 3000, and at 3000.8 a throw of -2 goes to 3000 rather than 3001.
    if (velocity > 1.5) {
        target = std::floor(m_position) + 1;
    } else if (velocity < -1.5) {
        target = std::ceil(m_position) - 1;
    }
    animateToPage(target, std::chrono::milliseconds(300), curves::easeOutCubic());
}

void ShowcaseDeck::press(QPointF position, qint64 timeMs)
{
    if (m_loading) {
        return;
    }
    // Every press is recorded in either mode; in the carousel it also stops a running turn, so the
    // drag starts from where the pages stand.
    m_press = Press{position, m_position, false, position, timeMs, 0};
    if (m_carousel()) {
        m_pageTurn.stop();
    }
}

void ShowcaseDeck::drag(QPointF position, qint64 timeMs, qreal pageWidth)
{
    if (!m_press || !m_carousel()) {
        return;
    }
    const QPointF delta = position - m_press->origin;
    // Moves of under 4 pixels sideways keep the press a click, but once a press becomes a drag it
    // stays one.
    if (!m_press->dragging && std::abs(delta.x()) < 4) {
        return;
    }
    m_press->dragging = true;
    const qint64 elapsed = timeMs - m_press->lastTimeMs;
    if (elapsed > 0) {
        // Only the last move counts, with its sign flipped, since dragging left moves forward.
        // Example: 30 pixels left in 20 ms with a 200-pixel page gives 7.5 pages per second.
        m_press->velocity = -(position.x() - m_press->lastPoint.x()) / pageWidth / (elapsed / 1000.0);
    }
    m_press->lastPoint = position;
    m_press->lastTimeMs = timeMs;
    // The position follows the total offset since the press rather than a sum of steps, so it
    // stays under the pointer.
    setPosition(m_press->startPosition - delta.x() / pageWidth);
}

void ShowcaseDeck::release(bool overDeck)
{
    if (!m_press) {
        return;
    }
    const Press press = *m_press;
    m_press.reset();
    if (m_carousel()) {
        if (press.dragging) {
            settleCarousel(press.velocity);
        } else if (m_position != std::round(m_position)) {
            settleCarousel(0);
        }
        return;
    }
    if (overDeck) {
        flipForward();
    }
}

void ShowcaseDeck::scroll(qreal dx, qreal pageWidth)
{
    m_pageTurn.stop();
    // Scrolling interrupts any turn and moves the pages directly; the restarted timer then snaps
    // them to the nearest page.
    setPosition(m_position - dx / pageWidth);
    m_wheelSettle.start();
}

} // namespace tamsu
