#pragma once

#include "screens/notifications/notification_list.h"
#include "screens/notifications/notifications_controller.h"

#include <QWidget>

class QScrollArea;
class QStackedWidget;

namespace tamsu {

class AppBottomNav;
class ContentButton;
class Spinner;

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
    AppBottomNav *navigation() const { return m_navigation; }
    // The tiles that exist now, top to bottom: those in and near the view.
    QList<NotificationTile *> tiles() const { return m_list->tiles(); }
    NotificationList *list() const { return m_list; }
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

    NotificationsController *m_controller;
    QWidget *m_page;
    AppBottomNav *m_navigation;
    ContentButton *m_markAll;
    ContentButton *m_refresh;
    QStackedWidget *m_body;
    Spinner *m_spinner;
    QScrollArea *m_listScroll;
    NotificationList *m_list;
    QScrollArea *m_emptyScroll;
};

} // namespace tamsu
