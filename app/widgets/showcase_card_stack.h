#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <optional>

#include "utils/thumbnail_loader.h"

class QElapsedTimer;

namespace tamsu {

class Spinner;

// A glance at recent work on the home page: up to six of the newest images of the "Tamsu"
// folder, or five coloured placeholder cards when it holds none. On phones the cards lie in a
// deck whose top card flips away on a click and at every interval; on tablets they run in a
// horizontal carousel that the user drags and that turns one page at every interval. The folder
// is read once, when the deck is made; each image is decoded on a worker thread at the card's
// size.
class ShowcaseCardStack : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize cardSize{240, 300};
    static constexpr int maxCards = 6;
    static constexpr std::chrono::milliseconds flipDuration{650};
    static constexpr std::chrono::milliseconds pageTurnDuration{550};

    // One card: the text of its label pill, its palette pair (lighter first) and the image it
    // shows (none for a placeholder).
    struct CardData {
        QString label;
        std::array<QColor, 2> colors;
        std::optional<QString> imagePath;
        bool operator==(const CardData &) const = default;
    };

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
    std::chrono::milliseconds interval() const { return m_interval; }
    bool isLoading() const { return m_loading; }
    const QList<CardData> &cards() const { return m_cards; }
    // The card on top of the deck.
    int topIndex() const { return m_topIndex; }
    // The carousel's current page (its cards repeat, so the page counts past the card count).
    int page() const { return m_page; }
    // Where the carousel stands, in pages; between two pages while it moves.
    qreal carouselPosition() const { return m_position; }
    bool isFlipping() const { return m_flip.state() == QAbstractAnimation::Running; }
    qreal flipProgress() const { return m_flip.currentValue().toReal(); }
    bool isAutoplaying() const { return m_autoplay.isActive(); }
    // The decoded image of a card, when it has arrived (tests and benchmarks).
    const ThumbnailLoader &images() const { return m_images; }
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
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadCards();
    void startAutoplay();
    void autoplayTick();
    void flipForward();
    void onFlipFinished();
    bool tablet() const;

    // The carousel.
    qreal pageWidth() const;
    void setPosition(qreal position);
    void animateToPage(qreal target, std::chrono::milliseconds duration, const QEasingCurve &curve);
    void settleCarousel(qreal velocityPagesPerSecond);

    // The deck's own band, the widget less the vertical room.
    QRectF band() const;
    void paintDeck(QPainter &painter);
    void paintCarousel(QPainter &painter);
    // Draws a card centred on a point, with its opacity, scale, clockwise turn (radians) and
    // upward lift.
    void paintCard(QPainter &painter, int index, QPointF centre, qreal opacity, qreal scale, qreal turn);
    // The card face with its shadow; the card's top-left corner lies at cardOffset inside the
    // image. Composed on a worker thread, once with the gradient and again when the image arrives.
    struct Face {
        QImage image;
        QPointF cardOffset;
        bool withPhoto = false;
    };
    struct FaceKey {
        bool withPhoto = false;
        qreal devicePixelRatio = 1;
        bool operator==(const FaceKey &other) const
        {
            return withPhoto == other.withPhoto && qFuzzyCompare(devicePixelRatio, other.devicePixelRatio);
        }
    };
    static Face renderFace(const CardData &data, const QImage &photo, qreal devicePixelRatio);
    // The face shown for a card, or null before the first one is ready; asks for a newer one
    // when the image has arrived since.
    const Face *face(int index);
    void requestFace(int index);
    QSize cardPixelSize() const;
    void onImageReady(const QString &path);

    int m_height;
    std::chrono::milliseconds m_interval;
    QList<CardData> m_cards;
    bool m_loading = true;
    int m_topIndex = 0;
    int m_page = 0;
    qreal m_position = 0;

    QVariantAnimation m_flip;
    QVariantAnimation m_pageTurn;
    QTimer m_autoplay;
    QTimer m_wheelSettle;
    Spinner *m_spinner;
    ThumbnailLoader m_images;
    QHash<int, Face> m_faces;
    // The carousel is drawn here first, so that its sides can fade out.
    QImage m_layer;
    QHash<int, FaceKey> m_faceJobs;
    // Bumped when the cards are set, so faces composed for earlier cards are dropped.
    int m_generation = 0;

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
