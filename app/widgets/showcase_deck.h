#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace tamsu {

// One showcase card: the text of its label pill, its palette pair (lighter first) and the image
// it shows (none for a placeholder).
struct ShowcaseCard {
    QString label;
    std::array<QColor, 2> colors;
    std::optional<QString> imagePath;
    bool operator==(const ShowcaseCard &) const = default;
};

// What the showcase shows and when, without painting it. As a deck, the top card flips away on
// a click and at every interval; as a carousel, the pages follow drags and sideways scrolling,
// settle on a page when let go, and turn one page at every interval.
class ShowcaseDeck : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds flipDuration{650};
    static constexpr std::chrono::milliseconds pageTurnDuration{550};
    // The carousel's cards repeat this often, so it runs on for long either way.
    static constexpr int pagesPerCard = 2000;

    // `carousel` answers whether the cards run as a carousel now (else they lie in a deck).
    ShowcaseDeck(std::chrono::milliseconds interval, std::function<bool()> carousel,
                 QObject *parent = nullptr);
    ~ShowcaseDeck() override;

    // The cards have been read: the deck starts at its first card, the carousel in the middle
    // of its pages.
    void setCards(QList<ShowcaseCard> cards);
    // Turns at every interval, with two cards or more, unless held.
    void startAutoplay();
    // While held (the keyboard is on the showcase), it turns only when told; let go, it turns by
    // itself again.
    void setHeld(bool held);
    // One card on (1) or back (-1): the carousel turns a page, the deck flips its top card away
    // or brings the card before it back on top.
    void step(int direction);

    // A press, a drag and its release (positions in pixels, times in milliseconds); a press
    // that does not move is a click, which flips the deck when released over it.
    void press(QPointF position, qint64 timeMs);
    void drag(QPointF position, qint64 timeMs, qreal pageWidth);
    void release(bool overDeck);
    // Sideways scrolling of the carousel by `dx` pixels; it settles once scrolling stops.
    void scroll(qreal dx, qreal pageWidth);

    std::chrono::milliseconds interval() const { return m_interval; }
    bool isLoading() const { return m_loading; }
    bool isHeld() const { return m_held; }
    const QList<ShowcaseCard> &cards() const { return m_cards; }
    int topIndex() const { return m_topIndex; }
    int page() const { return m_page; }
    qreal position() const { return m_position; }
    bool isFlipping() const { return m_flip.state() == QAbstractAnimation::Running; }
    qreal flipProgress() const { return m_flip.currentValue().toReal(); }
    bool isAutoplaying() const { return m_autoplay.isActive(); }

Q_SIGNALS:
    // Anything shown has changed.
    void changed();
    void topIndexChanged(int topIndex);
    void pageChanged(int page);

private:
    void autoplayTick();
    void flipForward();
    void onFlipFinished();
    void setPosition(qreal position);
    void animateToPage(qreal target, std::chrono::milliseconds duration, const QEasingCurve &curve);
    void settleCarousel(qreal velocityPagesPerSecond);

    std::chrono::milliseconds m_interval;
    std::function<bool()> m_carousel;
    QList<ShowcaseCard> m_cards;
    bool m_loading = true;
    bool m_autoplayWanted = false;
    bool m_held = false;
    int m_topIndex = 0;
    int m_page = 0;
    qreal m_position = 0;

    QVariantAnimation m_flip;
    QVariantAnimation m_pageTurn;
    QTimer m_autoplay;
    QTimer m_wheelSettle;

    // A press on the deck or carousel: where it began, the position then, and whether it moved
    // far enough to be a drag.
    struct Press {
        QPointF origin;
        qreal startPosition = 0;
        bool dragging = false;
        QPointF lastPoint;
        qint64 lastTimeMs = 0;
        qreal velocity = 0;
    };
    std::optional<Press> m_press;
};

} // namespace tamsu
