#pragma once

#include "screens/notifications_controller.h"

#include <QAbstractButton>
#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tamsu {

class ContentButton;
class Spinner;

// One notification: a white card, tappable as a whole, with the tinted icon square, the title
// and time on one row and the body below; its border is amber while the notification is unread.
class NotificationTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit NotificationTile(const NotificationItem &item, QWidget *parent = nullptr);

    const NotificationItem &item() const { return m_item; }
    QColor borderColor() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The text column's left edge and the rectangles of the body for a tile width.
    QRect bodyRect(int width) const;

    NotificationItem m_item;
};

// The signed-in user's inbox: the backend's notifications in its order, a tap marks one read,
// "Mark all read" marks them all, and Refresh (or F5) fetches them again. A top-level page of the
// navigation's Alerts tab.
class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;

    explicit NotificationsScreen(QWidget *parent = nullptr);

    NotificationsController &controller() const { return *m_controller; }
    // The page inside the navigation frame (header and body).
    QWidget *page() const { return m_page; }
    QList<NotificationTile *> tiles() const;
    ContentButton *markAllButton() const { return m_markAll; }
    ContentButton *refreshButton() const { return m_refresh; }
    // The body shows: the loading indicator, the list or the empty view.
    enum class BodyState { loading, list, empty };
    BodyState bodyState() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildEmpty();
    void refresh();
    void rebuildList();

    NotificationsController *m_controller;
    QWidget *m_page;
    ContentButton *m_markAll;
    ContentButton *m_refresh;
    QStackedWidget *m_body;
    Spinner *m_spinner;
    QScrollArea *m_listScroll;
    QWidget *m_listColumn;
    QVBoxLayout *m_listLayout;
    QScrollArea *m_emptyScroll;
};

} // namespace tamsu
