#pragma once

#include "models/json_value.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tamsu {

// The picture of a notification, chosen by the backend's icon name.
enum class NotificationIcon { premium, sparkles, photoLibrary, campaign, warning, info };

struct NotificationIconStyle {
    NotificationIcon icon;
    QColor color;
};

// The icon and colour for a backend icon name: exact, case-sensitive names; any other name
// (the empty one included) gives the blue information icon.
NotificationIconStyle iconFromName(const QString &name);

// One notification as the inbox shows it.
struct NotificationItem {
    qint64 id = 0;
    QString title{};
    QString body{};
    QString timeAgo{}; // shown exactly as the backend formats it
    NotificationIcon icon = NotificationIcon::info;
    QColor color{};
    bool unread = false;

    // Reads one element of the backend's "items": an object whose "id" is a number (truncated
    // to an integer) and whose other keys, when present and not null, hold texts or a bool.
    // Anything else is not a notification the inbox can show: nothing.
    static std::optional<NotificationItem> fromJson(const Json &json);
    // The same notification, read.
    NotificationItem copyWith() const;
};

// The notifications screen's state and operations, without widgets: the list in the backend's
// order, the loading and mark-all states, and the two mark-read operations (not optimistic:
// the list changes only when the backend has accepted). Destroying the controller silences
// every answer still pending.
class NotificationsController : public QObject {
    Q_OBJECT
public:
    explicit NotificationsController(QObject *parent = nullptr);

    const QList<NotificationItem> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    bool markingAll() const { return m_markingAll; }

    // Answers whether the screen is still shown; continuations stop when it is not.
    void setMountedCheck(std::function<bool()> mounted) { m_mounted = std::move(mounted); }

    // Fetches the list again (set-up, pull or Refresh); a failed fetch gives the empty list.
    void load();
    // A tap on the item at this position: marks it (and every item with its id) read once the
    // backend accepts; a read item sends nothing.
    void onTapItem(int index);
    // Marks every item read once the backend accepts; nothing is sent when nothing is unread.
    void markAllRead();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> markOne(NotificationItem item);
    QCoro::Task<> markAll();
    bool mounted() const { return !m_mounted || m_mounted(); }

    QList<NotificationItem> m_items;
    bool m_loading = true;
    bool m_markingAll = false;
    std::function<bool()> m_mounted;
};

} // namespace tamsu
