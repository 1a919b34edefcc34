#pragma once

#include "screens/notifications/notifications_controller.h"

#include <QAbstractButton>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QTimer>

#include <map>

class QScrollArea;

namespace tamsu {

// One notification: a white card, tappable as a whole, with the tinted icon square, the title
// and time on one row and the body below; its border is amber while the notification is unread.
class NotificationTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit NotificationTile(const NotificationItem &item, QWidget *parent = nullptr);

    // The height of the tile that shows `item` at `width`: the body wraps over as many lines as
    // it needs.
    static int heightFor(const NotificationItem &item, int width);

    const NotificationItem &item() const { return m_item; }
    // Shows another notification (or the same one read); repaints only when something changed.
    void setItem(const NotificationItem &item);
    QColor borderColor() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(m_item, width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NotificationItem m_item;
};

// The inbox's list: one tile per notification, 10 logical pixels apart, but tiles exist only for
// the rows in and near the scroll area's view, so a list of thousands builds and repaints as fast
// as a screenful. Heights are measured for the rows in view at once and for the others a slice
// at a time while the program is idle; until then a row counts with the height of a one-line
// tile, and the view keeps its place when a row above it turns out taller.
class NotificationList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 10;
    static constexpr QMargins kMargins{20, 4, 20, 24};

    explicit NotificationList(QWidget *parent = nullptr);

    // The scroll area that shows this list (inside it, at any depth).
    void setScrollArea(QScrollArea *scroll);
    // Shows this list; a tile whose notification changed repaints, the others stay as they are.
    void setItems(const QList<NotificationItem> &items);
    int count() const { return int(m_items.size()); }
    // Some rows still count with the estimated height; they are measured while idle.
    bool measuring() const { return m_frontier < m_items.size(); }
    // The tiles that exist now, top to bottom.
    QList<NotificationTile *> tiles() const;
    // The row a tile shows, or -1 for a tile of no row.
    int rowOf(const NotificationTile *tile) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A tile was tapped: the row it showed at that moment.
    void tapped(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int tileWidth() const { return width() - kMargins.left() - kMargins.right(); }
    void resetHeights();
    void updateTops();
    // Measures the rows first..last that are not measured yet; answers whether any changed.
    bool measure(int first, int last);
    void measureWhileIdle();
    int rowAt(int y) const;
    void placeTiles();
    void placeOnce();
    NotificationTile *tileFor(int row);
    void keepInView(int row, int formerTop);
    void heightChanged();

    QPointer<QScrollArea> m_scroll;
    QList<NotificationItem> m_items;
    int m_measuredWidth = -1;
    int m_estimate = 0;
    QList<int> m_heights; // 0 while a row is not measured
    QList<int> m_tops;
    int m_total = 0;
    int m_frontier = 0; // every row above it is measured
    std::map<int, NotificationTile *> m_live;
    QList<NotificationTile *> m_spare;
    QTimer m_idle;
    bool m_placing = false;
    bool m_placeAgain = false;
};

} // namespace tamsu
