#pragma once

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>

#include "utils/thumbnail_loader.h"
#include "widgets/showcase_card_faces.h"
#include "widgets/showcase_deck.h"

namespace tamsu {

class Spinner;

// A glance at recent work on the home page: up to six of the newest images of the "Tamsu"
// folder, or five coloured placeholder cards when it holds none. On phones the cards lie in a
// deck whose top card flips away on a click and at every interval; on tablets they run in a
// horizontal carousel that the user drags and that turns one page at every interval. The folder
// is read once, when the deck is made. ShowcaseDeck decides which card shows and when,
// ShowcaseCardFaces composes the cards; this widget reads the folder, paints and takes input.
class ShowcaseCardStack : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize cardSize = kShowcaseCardSize;
    static constexpr int maxCards = 6;
    static constexpr std::chrono::milliseconds flipDuration = ShowcaseDeck::flipDuration;
    static constexpr std::chrono::milliseconds pageTurnDuration = ShowcaseDeck::pageTurnDuration;

    using CardData = ShowcaseCard;

    ShowcaseCardStack(int deckHeight, std::chrono::milliseconds interval, QWidget *parent = nullptr);
    ~ShowcaseCardStack() override;

    // The six palette pairs, in order.
    static const std::array<std::array<QColor, 2>, 6> &palette();
    // The five cards shown when the folder holds no image.
    static QList<CardData> placeholderCards();
    // A card label's part from a file: its name without the last extension, in lower case,
    // without a leading "tamsu_", at most 14 characters.
    static QString shortLabelFromFile(const QString &path);

    // Room above and below the deck's band, inside the widget, for the cards' shadows: the widget
    // is this much taller than the deck, and whoever lays it out lets the room overlap what lies
    // around it. (Sideways, the carousel's neighbours fade out towards the widget's edges.)
    static QMargins overflow();
    int deckHeight() const { return m_height; }
    // The home page's two layouts show the same deck at two heights.
    void setDeckHeight(int deckHeight);
    std::chrono::milliseconds interval() const { return m_deck.interval(); }
    bool isLoading() const { return m_deck.isLoading(); }
    const QList<CardData> &cards() const { return m_deck.cards(); }
    // The card on top of the deck.
    int topIndex() const { return m_deck.topIndex(); }
    // The carousel's current page (its cards repeat, so the page counts past the card count).
    int page() const { return m_deck.page(); }
    // Where the carousel stands, in pages; between two pages while it moves.
    qreal carouselPosition() const { return m_deck.position(); }
    bool isFlipping() const { return m_deck.isFlipping(); }
    qreal flipProgress() const { return m_deck.flipProgress(); }
    bool isAutoplaying() const { return m_deck.isAutoplaying(); }
    // The decoded image of a card, when it has arrived (tests and benchmarks).
    const ThumbnailLoader &images() const { return m_faces.images(); }
    // Every card's face is composed with what is known of its image (tests and benchmarks).
    bool facesReady() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The folder has been read and the cards are set.
    void cardsLoaded();
    void topIndexChanged(int topIndex);
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadCards();
    bool tablet() const;
    qreal pageWidth() const;

    // The deck's own band, the widget less the vertical room.
    QRectF band() const;
    void paintDeck(QPainter &painter);
    void paintCarousel(QPainter &painter);
    // Draws a card centred on a point, with its opacity, scale, clockwise turn (radians) and
    // upward lift.
    void paintCard(QPainter &painter, int index, QPointF centre, qreal opacity, qreal scale, qreal turn);

    int m_height;
    ShowcaseDeck m_deck;
    ShowcaseCardFaces m_faces;
    Spinner *m_spinner;
    // The carousel is drawn here first, so that its sides can fade out.
    QImage m_layer;
};

} // namespace tamsu
