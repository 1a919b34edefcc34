#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "utils/thumbnail_loader.h"

class QLabel;
class QVariantAnimation;

namespace tamsu {

// One page of the preview: the image fitted inside the page and centred, zoomable from its
// fitted size up to 4x with the wheel or a pinch, and panned by dragging while zoomed. A file
// that cannot be decoded shows a large broken-image icon.
class ZoomableImage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal maxScale = 4;

    ZoomableImage(const QString &path, ThumbnailLoader &images, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }
    qreal scale() const { return m_scale; }
    QPointF translation() const { return m_translation; }
    // Zooms by a factor about a point of the page, within 1x to 4x.
    void zoomBy(qreal factor, QPointF anchor);
    void resetZoom();
    // The decoded image has arrived and could not be shown.
    bool isBroken() const;
    // The fitted image has been decoded and is shown.
    bool hasImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void clampTranslation();
    // The decode bounds for the current zoom: the fitted size, or twice or four times it for detail.
    QSize decodeBounds(qreal scale) const;
    const QImage *bestImage();

    QString m_path;
    ThumbnailLoader &m_images;
    qreal m_scale = 1;
    QPointF m_translation;
    std::optional<QPointF> m_panFrom;
};

// The full-screen view of the library's images: a black page with a close button, the counter
// ("3 / 5"), Share and Delete, over a horizontal pager of the images as they were when it opened.
// Deleting asks first, runs onDelete with the file's path and closes the preview.
class LibraryPreview : public QWidget {
    Q_OBJECT
public:
    using DeleteAction = std::function<QCoro::Task<>(QString path)>;

    LibraryPreview(QStringList files, int initialIndex, DeleteAction onDelete, QWidget *parent = nullptr);

    const QStringList &files() const { return m_files; }
    int index() const { return m_index; }
    QString counterText() const;
    // Turns to a page (no wrap-around: outside the pages nothing happens), animated.
    void goToPage(int index);
    // The page widget of an index, when it has been built.
    ZoomableImage *pageAt(int index) const;
    qreal pagerPosition() const { return m_position; }

    QWidget *closeButton() const { return m_close; }
    QWidget *shareButton() const { return m_share; }
    QWidget *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void indexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QCoro::Task<> shareCurrent();
    QCoro::Task<> deleteCurrent();
    void setPosition(qreal position);
    void settle(qreal velocity);
    // Builds the pages next to the position and places every built page.
    void layoutPages();
    QRect pagerRect() const;

    QStringList m_files;
    int m_index;
    DeleteAction m_onDelete;
    ThumbnailLoader m_images;
    QHash<int, ZoomableImage *> m_pages;
    qreal m_position;
    QVariantAnimation *m_turn;
    QWidget *m_topBar;
    QLabel *m_counter;
    QWidget *m_close;
    QWidget *m_share;
    QWidget *m_delete;
    struct Drag {
        QPointF origin;
        qreal startPosition = 0;
        QPointF last;
        qint64 lastTime = 0;
        qreal velocity = 0;
    };
    std::optional<Drag> m_drag;
};

} // namespace tamsu
