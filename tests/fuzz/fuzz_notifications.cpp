// The notifications screen's list and mark-read replies (the fake backend on 127.0.0.1 answers
// with the input). The first byte picks the list's status, what the user does next (nothing, a
// tap, "Mark all read") and the mark reply's status; the second picks the tapped item; the rest
// is the list's body. The list holds exactly the elements of an accepted reply's "items" that
// are notifications, in order, each with the element's values (checked against a reading of the
// element written here); marks change the list only when the backend accepts them.
#include "fuzz_support.h"
#include "screens/notifications/notifications_controller.h"
#include "support/api_fixture.h"

#include <cmath>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// The three things the user does after the list arrives, chosen by (first byte / 2) % 3.
enum class Action { none, tap, markAll };

struct Expected {
    qint64 id = 0;
    QString title, body, timeAgo, icon;
    bool unread = false;
};

// An absent or null key leaves the text as it was and still counts as a notification; a present
// key that is not a string makes the whole element not one.
bool textOrNull(const Json &element, const char *key, QString *text)
{
    const auto found = element.find(key);
    if (found == element.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    *text = QString::fromStdString(found->get<std::string>());
    return true;
}

// One element as the inbox must read it, or nothing when it is not a notification.
std::optional<Expected> expected(const Json &element)
{
    if (!element.is_object() || !element.contains("id"))
        return std::nullopt;
    Expected item;
    const Json &id = element.at("id");
    // An unsigned id above the qint64 maximum is refused; a floating id is cut toward zero, so 3.9
    // gives 3 and -2.5 gives -2, and long double keeps 2^63 exact at the upper bound.
    if (id.is_number_unsigned()) {
        if (id.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        item.id = qint64(id.get<std::uint64_t>());
    } else if (id.is_number_integer()) {
        item.id = id.get<qint64>();
    } else if (id.is_number_float()) {
        const long double whole = std::trunc(static_cast<long double>(id.get<double>()));
        if (!std::isfinite(whole) || whole < -0x1p63L || whole >= 0x1p63L)
            return std::nullopt;
        item.id = static_cast<qint64>(whole);
    } else {
        return std::nullopt;
    }
    if (!textOrNull(element, "title", &item.title) || !textOrNull(element, "body", &item.body) ||
        !textOrNull(element, "time_ago", &item.timeAgo) || !textOrNull(element, "icon", &item.icon))
        return std::nullopt;
    // A missing or null "unread" leaves the item read; any value that is not a boolean refuses the
    // element.
    const auto unread = element.find("unread");
    if (unread != element.end() && !unread->is_null()) {
        if (!unread->is_boolean())
            return std::nullopt;
        item.unread = unread->get<bool>();
    }
    return item;
}

// Empty when the reply is not accepted, or when "items" is missing or not an array; otherwise the
// elements that read as notifications, in their order.
QList<Expected> expectedList(int status, const QByteArray &body)
{
    QList<Expected> list;
    if (!fuzz::replyAccepted(status, body))
        return list;
    const Json reply = *fuzz::replyJson(body);
    const auto items = reply.find("items");
    if (items == reply.end() || !items->is_array())
        return list;
    for (const Json &element : *items) {
        if (const std::optional<Expected> item = expected(element))
            list << *item;
    }
    return list;
}

bool sameItem(const NotificationItem &item, const Expected &wanted, bool unread)
{
    // Icon and colour are compared against what iconFromName makes of the element's icon name, not
    // against the name itself.
    const NotificationIconStyle style = iconFromName(wanted.icon);
    return item.id == wanted.id && item.title == wanted.title && item.body == wanted.body &&
           item.timeAgo == wanted.timeAgo && item.icon == style.icon && item.color == style.color &&
           item.unread == unread;
}

// The unread predicate lets each caller say which items should read as unread after a mark.
void requireList(const NotificationsController &controller, const QList<Expected> &wanted,
                 const std::function<bool(const Expected &)> &unread, const char *what)
{
    const QList<NotificationItem> &items = controller.items();
    fuzz::require(items.size() == wanted.size(), what);
    for (qsizetype i = 0; i < items.size(); ++i)
        fuzz::require(sameItem(items.at(i), wanted.at(i), unread(wanted.at(i))), what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    fuzz::ensureQuietApplication();
    // For a first byte of 7: 7 % 2 = 1 gives a 500 list; (7 / 2) % 3 = 0 gives no action; (7 / 6)
    // % 2 = 1 gives a 204 mark reply.
    const int listStatus = data[0] % 2 == 0 ? 200 : 500;
    const auto action = static_cast<Action>((data[0] / 2) % 3);
    const int markStatus = (data[0] / 6) % 2 == 0 ? 200 : 204;
    const QByteArray body = fuzz::bytes(data + 2, size - 2);

    ApiFixture fixture;
    fuzz::answerWith(fixture, QStringLiteral("/notifications"), body, listStatus);
    NotificationsController controller;
    int changes = 0;
    QObject::connect(&controller, &NotificationsController::changed, [&changes] { ++changes; });
    controller.load();
    fuzz::require(fuzz::waitUntil([&] { return !controller.loading(); }), "the list arrives");
    const QList<Expected> wanted = expectedList(listStatus, body);
    const auto asSent = [](const Expected &item) { return item.unread; };
    requireList(controller, wanted, asSent, "the list holds the reply's notifications in order");
    // With no item there is nothing to tap or mark.
    if (wanted.isEmpty())
        return 0;

    if (action == Action::tap) {
        // The same index, data[1] % size, goes to onTapItem below, so the tapped item is the one
        // expected here.
        const Expected tapped = wanted.at(data[1] % wanted.size());
        // Tapping an item that is already read checks nothing further.
        if (!tapped.unread)
            return 0;
        const QString path = QStringLiteral("/notifications/%1/read").arg(tapped.id);
        // Only this item's mark path answers with markStatus; a 204 counts as refused here, since
        // only 200 is treated as accepted.
        fixture.backend.misbehave(path, FakeBackend::Misbehaviour::withStatus(markStatus));
        const int before = changes;
        controller.onTapItem(data[1] % wanted.size());
        if (markStatus == 200) {
            fuzz::require(fuzz::waitUntil([&] { return changes > before; }), "an accepted mark shows");
            // Ids can repeat in a reply, so every item sharing the tapped id must turn read.
            requireList(
                controller, wanted,
                [&tapped](const Expected &item) { return item.unread && item.id != tapped.id; },
                "an accepted mark reads every item with the id, and only those");
        } else {
            // Waiting for the request makes sure the refusal has reached the controller before the
            // list is checked as unchanged.
            fuzz::require(fuzz::waitUntil([&] { return fixture.backend.requestsTo(path).size() == 1; }),
                          "the mark is sent");
            requireList(controller, wanted, asSent, "a refused mark changes nothing");
        }
    } else if (action == Action::markAll) {
        fixture.backend.misbehave(QStringLiteral("/notifications/read-all"),
                                  FakeBackend::Misbehaviour::withStatus(markStatus));
        const bool anyUnread = std::any_of(wanted.cbegin(), wanted.cend(), asSent);
        controller.markAllRead();
        // Checked straight after the call: mark-all is running exactly when some item was unread.
        fuzz::require(controller.markingAll() == anyUnread, "mark-all runs only with something unread");
        fuzz::require(fuzz::waitUntil([&] { return !controller.markingAll(); }), "mark-all ends");
        // With nothing unread no request runs, so markStatus cannot matter and the list must stay
        // as sent.
        const bool accepted = anyUnread && markStatus == 200;
        requireList(
            controller, wanted, [accepted](const Expected &item) { return item.unread && !accepted; },
            "mark-all reads everything when accepted, nothing otherwise");
    }
    return 0;
}
