#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <utility>

#include "utils/thumbnail_loader.h"

class QVariantAnimation;

namespace tamsu {

// The library's grid of square tiles, newest first, 10 apart: only the tiles in view are drawn,
// and their images are decoded at tile size on worker threads and cached, so a folder of
// thousands of images costs only what is on screen. A tap and a long press on a tile are
// reported; the screen decides what they mean. From the keyboard, the arrow keys, Home and End
// move a ringed current tile, Return, Enter and Space tap it, and Shift+Return or the menu key
// press it long.
class LibraryGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int spacing = 10;
    static constexpr int sidePadding = 20;
    // Tiles' corners are rounded by this share of their width (14 on a 170-wide tile).
    static constexpr qreal cornerFraction = 14.0 / 170.0;
    static constexpr std::chrono::milliseconds longPressDelay{500};
    static constexpr std::chrono::milliseconds checkFade{180};

    explicit LibraryGrid(QWidget *parent = nullptr);

    void setFiles(const QStringList &files);
    const QStringList &files() const { return m_files; }
    // The selected paths; a tile whose selection changes fades its check disc in or out.
    void setSelected(const QStringList &selected);

    int columnCount() const;
    qreal tileSize() const;
    // A tile's place in the viewport's coordinates (scrolled), and the tile under a point.
    QRectF tileRect(int index) const;
    std::optional<int> indexAt(QPointF viewportPoint) const;
    // The opacity of a tile's check disc (fading over 180 ms).
    qreal checkOpacity(const QString &path) const;
    // The tile the keyboard acts on.
    int currentIndex() const { return m_current; }

    ThumbnailLoader &thumbnails() { return m_thumbnails; }

Q_SIGNALS:
    void tileTapped(int index);
    void tileLongPressed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateScrollRange();
    // The tile's size in device pixels, at which its thumbnail is decoded.
    QSize decodeSize() const;
    // Withdraws queued decodes of tiles that left the view.
    void keepRequestsInView();
    // The first and last rows that may show in the viewport.
    std::pair<int, int> rowsInView() const;
    // Repaints the tiles in view that show a file (its thumbnail has arrived).
    void updateTile(const QString &path);
    void paintTile(QPainter &painter, int index, const QRectF &rect);

    QStringList m_files;
    QSet<QString> m_selected;
    QHash<QString, QVariantAnimation *> m_fades;
    ThumbnailLoader m_thumbnails;
    QTimer m_longPress;
    std::optional<int> m_pressedIndex;
    int m_current = 0;
    QPointF m_pressPoint;
    bool m_longPressFired = false;
};

} // namespace tamsu
