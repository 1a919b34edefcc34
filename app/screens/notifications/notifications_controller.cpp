/*
 * Reads the backend's notification JSON into NotificationItem values and holds the inbox state
 * behind the notifications screen. load, onTapItem and markAllRead check their preconditions and
 * start loadTask, markOne or markAll. Each of those awaits ApiService, returns early if the
 * controller was destroyed (a QPointer) or the mounted check fails, and otherwise replaces m_items
 * with a new list and emits changed. The list changes only after the backend reports success.
 */
#include "screens/notifications/notifications_controller.h"

#include "services/api_service.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace tamsu {

namespace {

// A whole-number id from any JSON number; nothing for one outside the 64-bit range.
std::optional<qint64> idFrom(const Json &value)
{
    // Unsigned values are checked first, because those above the largest qint64 would wrap to
    // negative ids.
    if (value.is_number_unsigned()) {
        const auto id = value.get<std::uint64_t>();
        if (id > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(id);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // Fractions truncate toward zero: 12.9 gives 12 and -3.7 gives -3.
        const double truncated = std::trunc(value.get<double>());
        // 2^63 itself is not representable as a qint64; a NaN fails both tests.
        if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0))
            return std::nullopt;
        return qint64(truncated);
    }
    return std::nullopt;
}

// The text under key ("" when absent or null), or nothing when it holds another type.
std::optional<QString> textOrEmpty(const Json &object, const char *key)
{
    const Json &value = json::member(object, key);
    if (value.is_null())
        return QString();
    // A number, bool, array or object under the key rejects the whole notification.
    if (!value.is_string())
        return std::nullopt;
    return json::toQString(value.get<std::string>());
}

} // namespace

NotificationIconStyle iconFromName(const QString &name)
{
    // Built once, on the first call, and shared by every later call.
    static const QColor amber = QColor::fromRgba(0xFFFFC107);
    static const QColor green = QColor::fromRgba(0xFF34D399);
    static const QColor blue = QColor::fromRgba(0xFF60A5FA);
    static const QColor orange = QColor::fromRgba(0xFFF59E0B);
    if (name == QLatin1String("workspace_premium"))
        return {NotificationIcon::premium, amber};
    if (name == QLatin1String("auto_awesome"))
        return {NotificationIcon::sparkles, amber};
    if (name == QLatin1String("photo_library"))
        return {NotificationIcon::photoLibrary, green};
    if (name == QLatin1String("campaign"))
        return {NotificationIcon::campaign, blue};
    if (name == QLatin1String("warning_amber"))
        return {NotificationIcon::warning, orange};
    return {NotificationIcon::info, blue};
}

std::optional<NotificationItem> NotificationItem::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<qint64> id = idFrom(json::member(json, "id"));
    const auto title = textOrEmpty(json, "title");
    const auto body = textOrEmpty(json, "body");
    const auto timeAgo = textOrEmpty(json, "time_ago");
    const auto iconName = textOrEmpty(json, "icon");
    const Json &unread = json::member(json, "unread");
    // Any present field of the wrong type drops the element; unread may be absent or null, which
    // reads as read.
    if (!id || !title || !body || !timeAgo || !iconName || !(unread.is_null() || unread.is_boolean()))
        return std::nullopt;
    const NotificationIconStyle style = iconFromName(*iconName);
    NotificationItem item;
    item.id = *id;
    item.title = *title;
    item.body = *body;
    item.timeAgo = *timeAgo;
    item.icon = style.icon;
    item.color = style.color;
    item.unread = unread.is_boolean() && unread.get<bool>();
    return item;
}

NotificationItem NotificationItem::copyWith() const
{
    // Only the unread flag changes; every other field is kept.
    NotificationItem read = *this;
    read.unread = false;
    return read;
}

NotificationsController::NotificationsController(QObject *parent)
    : QObject(parent)
{
}

void NotificationsController::load()
{
    loadTask();
}

void NotificationsController::onTapItem(int index)
{
    // An index outside the current list is ignored.
    if (index < 0 || index >= m_items.size())
        return;
    // A copy, because m_items may be replaced by a load while the request is pending.
    const NotificationItem item = m_items.at(index);
    if (!item.unread)
        return;
    markOne(item);
}

void NotificationsController::markAllRead()
{
    // Only one mark-all request at a time.
    if (m_markingAll)
        return;
    const bool anyUnread = std::any_of(m_items.cbegin(), m_items.cend(),
                                       [](const NotificationItem &item) { return item.unread; });
    if (!anyUnread)
        return;
    markAll();
}

QCoro::Task<> NotificationsController::loadTask()
{
    if (!mounted())
        co_return;
    // changed goes out first, so the screen shows the spinner while the request is pending.
    m_loading = true;
    Q_EMIT changed();
    QPointer self(this);
    const NotificationsResult result = co_await ApiService::getNotifications();
    // After the await the controller may be gone: the QPointer is checked before any member is
    // touched.
    if (!self || !mounted())
        co_return;
    QList<NotificationItem> items;
    // A result that is not an array gives the empty list; elements fromJson rejects are skipped
    // and the rest keep the backend's order.
    if (result.items.is_array()) {
        for (const Json &element : result.items) {
            if (auto item = NotificationItem::fromJson(element))
                items << *item;
        }
    }
    m_items = items;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> NotificationsController::markOne(NotificationItem item)
{
    QPointer self(this);
    const bool accepted = co_await ApiService::markNotificationRead(item.id);
    if (!self || !mounted() || !accepted)
        co_return;
    QList<NotificationItem> items;
    items.reserve(m_items.size());
    for (const NotificationItem &shown : std::as_const(m_items))
        items << (shown.id == item.id ? shown.copyWith() : shown);
    m_items = items;
    Q_EMIT changed();
}

QCoro::Task<> NotificationsController::markAll()
{
    // Announced first, so the button shows its loading state while the request is pending.
    m_markingAll = true;
    Q_EMIT changed();
    QPointer self(this);
    const bool accepted = co_await ApiService::markAllNotificationsRead();
    if (!self || !mounted())
        co_return;
    // A rejected request leaves the items as they were but still ends the marking state.
    if (accepted) {
        QList<NotificationItem> items;
        items.reserve(m_items.size());
        for (const NotificationItem &shown : std::as_const(m_items))
            items << shown.copyWith();
        m_items = items;
    }
    m_markingAll = false;
    Q_EMIT changed();
}

} // namespace tamsu
