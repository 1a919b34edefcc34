#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSize>

#include <functional>

#include "ui/box_shadow.h"
#include "utils/thumbnail_loader.h"
#include "widgets/showcase_deck.h"

namespace tamsu {

// A showcase card's size, without its shadow.
inline constexpr QSize kShowcaseCardSize{240, 300};

// The shadow a card casts, in its darker colour.
QList<BoxShadow> showcaseCardShadow(const QColor &darker);

// The showcase cards' faces: the card (its image or gradient, grid, glow, label pill, heart and
// handle) with its shadow, composed on a worker thread, first with the gradient and again once
// the card's image has been decoded (also on a worker, at the card's size in pixels).
class ShowcaseCardFaces : public QObject {
    Q_OBJECT
public:
    // A face; the card's top-left corner lies at cardOffset inside the image.
    struct Face {
        QImage image;
        QPointF cardOffset;
        bool withPhoto = false;
    };

    // `devicePixelRatio` answers the ratio of the screen the cards are on now.
    explicit ShowcaseCardFaces(std::function<qreal()> devicePixelRatio, QObject *parent = nullptr);
    ~ShowcaseCardFaces() override;

    // New cards: earlier faces are dropped, and every card's face and image are asked for.
    void setCards(const QList<ShowcaseCard> &cards);
    // The face shown for a card, or null before the first one is ready; asks for a newer one
    // when the image has arrived since or the ratio has changed.
    const Face *face(int index);
    // Every card's face is composed with what is known of its image.
    bool ready() const;
    const ThumbnailLoader &images() const { return m_images; }

    static Face render(const ShowcaseCard &card, const QImage &photo, qreal devicePixelRatio);

Q_SIGNALS:
    // A face has been composed.
    void faceReady();

private:
    struct FaceKey {
        bool withPhoto = false;
        qreal devicePixelRatio = 1;
        bool operator==(const FaceKey &other) const
        {
            return withPhoto == other.withPhoto && qFuzzyCompare(devicePixelRatio, other.devicePixelRatio);
        }
    };
    void request(int index);
    QSize cardPixelSize() const;
    void onImageReady(const QString &path);

    QList<ShowcaseCard> m_cards;
    std::function<qreal()> m_devicePixelRatio;
    ThumbnailLoader m_images;
    QHash<int, Face> m_faces;
    QHash<int, FaceKey> m_jobs;
    // Bumped when the cards are set, so faces composed for earlier cards are dropped.
    int m_generation = 0;
};

} // namespace tamsu
