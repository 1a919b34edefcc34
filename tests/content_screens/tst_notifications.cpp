/*
 * Tests the notifications screen and its controller against a fake backend reached over HTTP, plus
 * the parsing of single list elements through NotificationItem::fromJson. Each screen test builds
 * a ContentFixture, sets per-path misbehaviours on the fake backend, and only then opens a
 * NotificationsScreen, because opening the screen sends the list request. Tests then wait for the
 * controller to stop loading. After that they check the body state, the tiles, their border
 * colours and the requests the backend recorded. The paint counter and the in-view tile finder
 * serve the long-list tests, which rely on tiles existing only for rows near the viewport.
 */
#include "content_fixture.h"
#include "screens/notifications/notifications_screen.h"
#include "ui/app_colors.h"
#include "widgets/content_widgets.h"

#include "widgets/spinner.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

// These declarations let QTest data columns and QFETCH carry Json and NotificationIcon values;
// addColumn and QFETCH need a registered metatype for each column type.
Q_DECLARE_METATYPE(tamsu::Json)
Q_DECLARE_METATYPE(tamsu::NotificationIcon)

namespace {

// Backend paths passed to misbehave and requestsTo, so the list and "mark all read" endpoints can
// be bent or counted.
const QString kList = QStringLiteral("/notifications");
const QString kReadAll = QStringLiteral("/notifications/read-all");

// Builds one fake backend notification whose body is derived from the title, so "Welcome" gets
// "Body of Welcome". The icon defaults to an empty string and the age text is fixed.
FakeBackend::Notification notification(const QString &title, bool unread, const QString &icon = {})
{
    FakeBackend::Notification item;
    item.title = title;
    item.body = QStringLiteral("Body of ") + title;
    item.icon = icon;
    item.timeAgo = QStringLiteral("2h ago");
    item.unread = unread;
    return item;
}

// A list reply of `count` notifications, every other one unread.
Json manyItems(int count)
{
    Json items = Json::array();
    for (int i = 1; i <= count; ++i) {
        // The body repeats (i % 3) * 3 + 1 times: i = 1 gives 4 copies, i = 2 gives 7 and i = 3
        // gives 1. Rows therefore differ in height. Even ids are unread, so 10000 items hold 5000
        // unread.
        items.push_back(
            {{"id", i},
             {"title", "Notification " + std::to_string(i)},
             {"body", QStringLiteral("Your photos are ready. ").repeated(1 + i % 3 * 3).toStdString()},
             {"unread", i % 2 == 0}});
    }
    return Json{{"success", true}, {"items", items}};
}

// An unread tile wholly inside the list's view, or null.
NotificationTile *unreadTileInView(const NotificationsScreen &screen)
{
    // The list is looked up by object name. Its viewport is the reference frame for deciding what
    // counts as visible.
    const QWidget *view = screen.findChild<QScrollArea *>(QStringLiteral("notificationList"))->viewport();
    for (NotificationTile *tile : screen.tiles()) {
        // The tile's origin is mapped into viewport coordinates and paired with the tile's size.
        // The containment test then demands the whole tile be visible, so a click at its centre
        // lands on it. The first match in tiles() order wins.
        const QRect onView(tile->mapTo(view, QPoint(0, 0)), tile->size());
        if (tile->item().unread && view->rect().contains(onView))
            return tile;
    }
    return nullptr;
}

// Counts the paint events each widget receives.
class PaintCounter : public QObject {
public:
    // QHash::value returns 0 for a widget that never painted. Tests can therefore ask about any
    // tile.
    int count(const QObject *widget) const { return m_counts.value(widget); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_counts[watched];
        // Returning false lets every event continue to its target, so counting never changes what
        // is drawn.
        return false;
    }

private:
    // Keyed by object pointer. The counts are only meaningful while the counted widgets stay
    // alive.
    QHash<const QObject *, int> m_counts;
};

NotificationsScreen *openLoaded(ContentFixture &f)
{
    // The fixture takes the new screen and shows it, which starts the list fetch.
    auto *screen = f.open(new NotificationsScreen);
    // Waits up to 5000 ms for loading to end. On timeout it returns null, which each caller
    // rejects with QVERIFY.
    const bool loaded = QTest::qWaitFor([screen] { return !screen->controller().loading(); }, 5000);
    return loaded ? screen : nullptr;
}

} // namespace

// The inbox against the fake backend over HTTP: what each element of "items" shows, taps and
// "Mark all read" that change the list only once the backend accepts, and the empty view.
class TestNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives one JSON element and whether fromJson should yield an item. For shown rows it
    // also gives the expected id, unread flag, icon and the colour name that icon maps to.
    void readsOneElement_data()
    {
        QTest::addColumn<Json>("element");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<NotificationIcon>("icon");
        QTest::addColumn<QString>("colour");
        // The info and campaign icons both expect this colour, as does every row that falls back
        // to the default icon.
        const auto blue = QStringLiteral("#60a5fa");
        // A fractional id truncates toward zero: 7.9 gives 7 and -2.5 gives -2. A missing unread
        // flag reads as false.
        QTest::newRow("fraction id truncates") << Json{{"id", 7.9}, {"unread", true}} << true << qint64(7)
                                               << true << NotificationIcon::info << blue;
        QTest::newRow("negative fraction")
            << Json{{"id", -2.5}} << true << qint64(-2) << false << NotificationIcon::info << blue;
        QTest::newRow("no unread, no icon")
            << Json{{"id", 3}} << true << qint64(3) << false << NotificationIcon::info << blue;
        QTest::newRow("premium") << Json{{"id", 1}, {"icon", "workspace_premium"}} << true << qint64(1)
                                 << false << NotificationIcon::premium << QStringLiteral("#ffc107");
        QTest::newRow("sparkles") << Json{{"id", 1}, {"icon", "auto_awesome"}} << true << qint64(1) << false
                                  << NotificationIcon::sparkles << QStringLiteral("#ffc107");
        QTest::newRow("photo library")
            << Json{{"id", 1}, {"icon", "photo_library"}} << true << qint64(1) << false
            << NotificationIcon::photoLibrary << QStringLiteral("#34d399");
        QTest::newRow("campaign") << Json{{"id", 1}, {"icon", "campaign"}} << true << qint64(1) << false
                                  << NotificationIcon::campaign << blue;
        // Icon names are matched case-sensitively, so "Campaign" falls back to info.
        QTest::newRow("Campaign compares exactly") << Json{{"id", 1}, {"icon", "Campaign"}} << true
                                                   << qint64(1) << false << NotificationIcon::info << blue;
        QTest::newRow("warning") << Json{{"id", 1}, {"icon", "warning_amber"}} << true << qint64(1) << false
                                 << NotificationIcon::warning << QStringLiteral("#f59e0b");
        // Explicit nulls are treated like missing fields rather than as wrong types.
        QTest::newRow("nulls are defaults") << Json{{"id", 4}, {"title", nullptr}, {"unread", nullptr}}
                                            << true << qint64(4) << false << NotificationIcon::info << blue;
        // Wrong-typed fields, a missing id, an id far beyond the qint64 range and a non-object
        // element each make fromJson return no item. These rows carry filler values for the
        // unchecked columns.
        QTest::newRow("text id skipped")
            << Json{{"id", "7"}} << false << qint64(0) << false << NotificationIcon::info << blue;
        QTest::newRow("no id skipped")
            << Json{{"title", "x"}} << false << qint64(0) << false << NotificationIcon::info << blue;
        QTest::newRow("huge id skipped")
            << Json{{"id", 1e300}} << false << qint64(0) << false << NotificationIcon::info << blue;
        QTest::newRow("numeric title skipped")
            << Json{{"id", 1}, {"title", 5}} << false << qint64(0) << false << NotificationIcon::info << blue;
        QTest::newRow("text unread skipped") << Json{{"id", 1}, {"unread", "yes"}} << false << qint64(0)
                                             << false << NotificationIcon::info << blue;
        QTest::newRow("not an object")
            << Json("note") << false << qint64(0) << false << NotificationIcon::info << blue;
    }

    void readsOneElement()
    {
        QFETCH(Json, element);
        QFETCH(bool, shown);
        const std::optional<NotificationItem> item = NotificationItem::fromJson(element);
        QCOMPARE(item.has_value(), shown);
        // For a rejected element the remaining columns are filler, so the test stops before
        // reading them.
        if (!shown)
            return;
        QFETCH(qint64, id);
        QFETCH(bool, unread);
        QFETCH(NotificationIcon, icon);
        QFETCH(QString, colour);
        QCOMPARE(item->id, id);
        QCOMPARE(item->unread, unread);
        QCOMPARE(item->icon, icon);
        // QColor::name() gives lower-case "#rrggbb", which is why the expected colours are written
        // that way.
        QCOMPARE(item->color.name(), colour);
    }

    // The list keeps the backend's order, skips what it cannot show and draws unread borders.
    void showsTheListInOrder()
    {
        ContentFixture f;
        // The middle element is a bare string, so it must be skipped. The two valid items must
        // keep their reply order, Second before First.
        f.api.backend.misbehave(
            kList, Misbehaviour::withJson({{"success", true},
                                           {"items",
                                            {{{"id", 2}, {"title", "Second"}, {"unread", true}},
                                             "broken",
                                             {{"id", 1}, {"title", "First"}, {"time_ago", "now"}}}}}));
        NotificationsScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QCOMPARE(screen->bodyState(), NotificationsScreen::BodyState::list);
        const QList<NotificationTile *> tiles = screen->tiles();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles.at(0)->item().title, QStringLiteral("Second"));
        QCOMPARE(tiles.at(1)->item().title, QStringLiteral("First"));
        // The unread item gets the amber border and the read one gets the plain border colour.
        QCOMPARE(tiles.at(0)->borderColor(), AppColors::amber);
        QCOMPARE(tiles.at(1)->borderColor(), AppColors::border);
    }

    void failedFetchShowsTheEmptyView_data()
    {
        // An index chosen by the switch in the test body, one per way the fetch can fail.
        QTest::addColumn<int>("failure");
        QTest::newRow("no items") << 0;
        QTest::newRow("status 500") << 1;
        QTest::newRow("html page") << 2;
        QTest::newRow("items not a list") << 3;
        QTest::newRow("no token") << 4;
        QTest::newRow("backend down") << 5;
    }

    // Every failure ends the load with "No notifications yet"; Refresh then fetches again.
    void failedFetchShowsTheEmptyView()
    {
        QFETCH(int, failure);
        ContentFixture f;
        // The backend does hold a notification, so an empty view comes from the failure, not from
        // an empty store.
        f.api.backend.addNotification(notification(QStringLiteral("Welcome"), true));
        switch (failure) {
        case 0:
            f.api.backend.misbehave(kList,
                                    Misbehaviour::withJson({{"success", true}, {"items", Json::array()}}));
            break;
        case 1:
            f.api.backend.misbehave(kList, Misbehaviour::withStatus(500));
            break;
        case 2:
            f.api.backend.misbehave(kList, Misbehaviour::withBody("<html>busy</html>"));
            break;
        case 3:
            // Here "items" becomes the JSON object {"id": 1} rather than an array.
            f.api.backend.misbehave(kList,
                                    Misbehaviour::withJson({{"success", true}, {"items", {{"id", 1}}}}));
            break;
        case 4:
            // Clears stored data before opening, so the list request goes out in the state this
            // row names "no token".
            QCoro::waitFor(ApiService::clearAllData());
            break;
        case 5:
            f.api.backend.misbehave(kList, Misbehaviour::dropped());
            break;
        }
        NotificationsScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QCOMPARE(screen->bodyState(), NotificationsScreen::BodyState::empty);
        // Checking for any label first gives a clearer failure than the loop below when the empty
        // view is missing entirely.
        QVERIFY(screen->findChild<QLabel *>() != nullptr);
        bool saysEmpty = false;
        for (const QLabel *label : screen->findChildren<QLabel *>())
            saysEmpty |= label->text() == QLatin1String("No notifications yet") && label->isVisible();
        QVERIFY(saysEmpty);

        // Retrying after the backend recovered shows the list.
        f.api.backend.behaveEverywhere();
        if (failure == 4)
            f.api.signIn();
        if (failure == 0) {
            f.api.backend.misbehave(kList,
                                    Misbehaviour::withJson({{"success", true}, {"items", {{{"id", 1}}}}}));
        }
        // F5 on the refresh button starts the reload. Loading and the loading body state are
        // checked at once, with no wait, so they must switch synchronously.
        QTest::keyClick(screen->refreshButton(), Qt::Key_F5);
        QCOMPARE(screen->controller().loading(), true);
        QCOMPARE(screen->bodyState(), NotificationsScreen::BodyState::loading);
        QTRY_COMPARE(screen->bodyState(), NotificationsScreen::BodyState::list);
        QCOMPARE(screen->tiles().size(), 1);
    }

    // A tap is not optimistic: amber until the backend answers true; every item with that id
    // turns read; an id of 7.9 is marked as 7; a read item sends nothing.
    void tapMarksReadWhenAccepted_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }

    void tapMarksReadWhenAccepted()
    {
        QFETCH(bool, accepted);
        ContentFixture f;
        // Seven unread notifications are stored on the backend, but the list reply below replaces
        // what the screen sees.
        for (int i = 0; i < 7; ++i)
            f.api.backend.addNotification(notification(QString::number(i + 1), true));
        // Tiles 0 and 2 both end up with id 7, since 7.9 truncates. Tile 1 has id 3, and tile 3
        // has id 5 with no unread flag, so it is read.
        f.api.backend.misbehave(kList,
                                Misbehaviour::withJson({{"success", true},
                                                        {"items",
                                                         {{{"id", 7.9}, {"title", "A"}, {"unread", true}},
                                                          {{"id", 3}, {"title", "B"}, {"unread", true}},
                                                          {{"id", 7}, {"title", "C"}, {"unread", true}},
                                                          {{"id", 5}, {"title", "D"}}}}}));
        const QString markSeven = QStringLiteral("/notifications/7/read");
        // A 204 reply carries no body, so it is not an answer of true and the tile must stay
        // unread. The accepted case delays its reply by 300 ms so the still-unread check can run
        // first.
        if (!accepted)
            f.api.backend.misbehave(markSeven, Misbehaviour::withStatus(204));
        else
            f.api.backend.misbehave(markSeven, Misbehaviour::delayedBy(300ms));
        NotificationsScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QTest::mouseClick(screen->tiles().at(0), Qt::LeftButton);
        // The tap on tile 0 must reach the backend as id 7. Waiting for that request proves the
        // truncated id was used.
        QTRY_COMPARE(f.api.backend.requestsTo(markSeven).size(), 1);
        // Still amber while the answer is on its way.
        QCOMPARE(screen->tiles().at(0)->item().unread, true);
        if (accepted) {
            QTRY_COMPARE(screen->tiles().at(0)->item().unread, false);
            // Tile 2 shares id 7, so the same answer turns it read and repaints its border.
            QCOMPARE(screen->tiles().at(2)->item().unread, false);
            QCOMPARE(screen->tiles().at(2)->borderColor(), AppColors::border);
        } else {
            // Gives the refused answer time to arrive before the asserts below confirm it changed
            // nothing.
            QTest::qWait(200);
        }
        // Tile 1 (id 3) is never touched by a tap on id 7.
        QCOMPARE(screen->tiles().at(1)->item().unread, true);
        QCOMPARE(screen->tiles().at(0)->item().unread, !accepted);

        // A read item sends nothing.
        f.api.backend.clearRequests();
        // Tile 3 is already read, so tapping it must send no mark request.
        QTest::mouseClick(screen->tiles().at(3), Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(f.api.backend.requestsTo(QStringLiteral("/notifications/5/read")).isEmpty());
    }

    void markAllRead_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("answered false") << false;
    }

    // The pill shows its progress while the request runs and reads "Mark all read" again after.
    void markAllRead()
    {
        QFETCH(bool, accepted);
        ContentFixture f;
        f.api.backend.addNotification(notification(QStringLiteral("One"), true));
        f.api.backend.addNotification(notification(QStringLiteral("Two"), false));
        // The accepted case only delays the reply, leaving time to see the pill loading. The
        // refused case answers 500.
        f.api.backend.misbehave(kReadAll,
                                accepted ? Misbehaviour::delayedBy(300ms) : Misbehaviour::withStatus(500));
        NotificationsScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QTest::mouseClick(screen->markAllButton(), Qt::LeftButton);
        QVERIFY(screen->controller().markingAll());
        QVERIFY(screen->markAllButton()->isLoading());
        // A second press while one runs sends nothing more.
        screen->controller().markAllRead();
        QTRY_VERIFY(!screen->controller().markingAll());
        QCOMPARE(f.api.backend.requestsTo(kReadAll).size(), 1);
        QVERIFY(!screen->markAllButton()->isLoading());
        // Tile 0 is "One", the only unread item. It turns read only if the backend accepted.
        QCOMPARE(screen->tiles().at(0)->item().unread, !accepted);
        QCOMPARE(screen->tiles().at(0)->borderColor(), accepted ? AppColors::border : AppColors::amber);
    }

    // Nothing unread: no request and no indicator, the list included when it is empty.
    void markAllWithNothingUnreadSendsNothing()
    {
        ContentFixture f;
        // Only a read notification exists, so "Mark all read" has nothing to do.
        f.api.backend.addNotification(notification(QStringLiteral("Old"), false));
        NotificationsScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QSignalSpy changes(&screen->controller(), &NotificationsController::changed);
        QTest::mouseClick(screen->markAllButton(), Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(f.api.backend.requestsTo(kReadAll).isEmpty());
        // No changed signal either, meaning the controller did not even toggle its marking state.
        QCOMPARE(changes.count(), 0);
        QVERIFY(screen->markAllButton()->isVisible());
    }

    // Ten thousand notifications: the list has every row, but tiles exist only for a screenful
    // or so; the spinner shows while they load again.
    void thousandsOfItemsMakeTilesOnlyForTheView()
    {
        ContentFixture f;
        // The list is replaced with 10000 generated items. The load is given 30 s below because
        // parsing and laying them out is slow.
        f.api.backend.misbehave(kList, Misbehaviour::withJson(manyItems(10000)));
        auto *screen = f.open(new NotificationsScreen);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controller().loading(), 30000);
        QCOMPARE(screen->bodyState(), NotificationsScreen::BodyState::list);
        QCOMPARE(screen->controller().items().size(), 10000);
        QCOMPARE(screen->list()->count(), 10000);
        QVERIFY(!screen->tiles().isEmpty());
        // Fewer than 60 tile widgets exist for 10000 rows. The message prints the actual count on
        // failure.
        QVERIFY2(screen->findChildren<NotificationTile *>().size() < 60,
                 qPrintable(QString::number(screen->findChildren<NotificationTile *>().size())));
        QCOMPARE(screen->tiles().at(0)->item().title, QStringLiteral("Notification 1"));

        // The scroll range holds every row: the last one can be scrolled to and shown.
        QScrollBar *bar =
            screen->findChild<QScrollArea *>(QStringLiteral("notificationList"))->verticalScrollBar();
        // A range above 600000 pixels means the scroll height covers all 10000 rows at more than
        // 60 pixels each, not just the built tiles.
        QTRY_VERIFY(bar->maximum() > 10000 * 60);
        bar->setValue(bar->maximum());
        // Scrolling to the bottom must produce a tile for the last row, while the tile count stays
        // under 60.
        QTRY_COMPARE(screen->tiles().constLast()->item().title, QStringLiteral("Notification 10000"));
        QVERIFY(screen->findChildren<NotificationTile *>().size() < 60);

        // Loading again shows the spinner until the list is back.
        f.api.backend.misbehave(kList, Misbehaviour::delayedBy(300ms));
        QTest::keyClick(screen->refreshButton(), Qt::Key_F5);
        QCOMPARE(screen->bodyState(), NotificationsScreen::BodyState::loading);
        const QList<Spinner *> spinners = screen->findChildren<Spinner *>();
        QTRY_VERIFY(
            std::any_of(spinners.cbegin(), spinners.cend(), [](Spinner *s) { return s->isVisible(); }));
    }

    // A tap far down a long list marks exactly that notification, and only its tile repaints.
    void tapInALongListMarksThatItemOnly()
    {
        ContentFixture f;
        f.api.backend.misbehave(kList, Misbehaviour::withJson(manyItems(10000)));
        auto *screen = f.open(new NotificationsScreen);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controller().loading(), 30000);
        QScrollBar *bar =
            screen->findChild<QScrollArea *>(QStringLiteral("notificationList"))->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Scrolls to the middle, about row 5000, so the tapped row is far from the top.
        bar->setValue(bar->maximum() / 2);
        // Every row measured: from here no tile moves unless the list changes.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->list()->measuring(), 30000);
        NotificationTile *target = nullptr;
        QTRY_VERIFY((target = unreadTileInView(*screen)) != nullptr);
        const int row = screen->list()->rowOf(target);
        // Confirms the chosen tile really sits deep in the list, and that its row maps back to the
        // same item in the controller.
        QVERIFY(row > 1000);
        const NotificationItem tapped = screen->controller().items().at(row);
        QCOMPARE(target->item().id, tapped.id);
        const auto unreadCount = [screen] {
            const QList<NotificationItem> &items = screen->controller().items();
            return std::count_if(items.cbegin(), items.cend(),
                                 [](const NotificationItem &i) { return i.unread; });
        };
        const auto unreadBefore = unreadCount();
        const QString markIt = QStringLiteral("/notifications/%1/read").arg(tapped.id);
        // Forces a successful answer for exactly this id.
        f.api.backend.misbehave(markIt, Misbehaviour::withJson({{"success", true}}));
        // The focus already on the tile and the scroll's own repaints done: from here only the
        // tap paints.
        target->setFocus();
        // Gives focus first and flushes pending paints, so focus changes and scroll repaints are
        // not counted as effects of the tap.
        f.window.repaint();
        f.api.backend.clearRequests();
        PaintCounter paints;
        // The filter sits on the application, so it sees paint events for every tile.
        qApp->installEventFilter(&paints);
        QTest::mouseClick(target, Qt::LeftButton);
        QTRY_VERIFY(!screen->controller().items().at(row).unread);
        QTRY_VERIFY(paints.count(target) > 0);
        qApp->removeEventFilter(&paints);
        // Exactly one request in total: the mark itself, with no reload of the list.
        QCOMPARE(f.api.backend.requests().size(), 1);
        QCOMPARE(f.api.backend.requestsTo(markIt).size(), 1);
        // The unread count drops by exactly one, so no other item changed state.
        QCOMPARE(unreadCount(), unreadBefore - 1);
        QCOMPARE(target->item().id, tapped.id);
        QCOMPARE(target->borderColor(), AppColors::border);
        // Every other tile must have received no paint event during the tap.
        for (NotificationTile *other : screen->findChildren<NotificationTile *>()) {
            if (other != target)
                QCOMPARE(paints.count(other), 0);
        }
    }

    // An answer arriving after the page was popped changes nothing and does not crash.
    void lateAnswerAfterLeavingIsDropped()
    {
        ContentFixture f;
        f.api.backend.addNotification(notification(QStringLiteral("One"), true));
        // The list reply is held back 200 ms, so the page can be popped while it is still pending.
        f.api.backend.misbehave(kList, Misbehaviour::delayedBy(200ms));
        auto *screen = f.open(new NotificationsScreen);
        // QPointer becomes null if popping deletes the controller, which makes the final check
        // work either way.
        QPointer<NotificationsController> controller = &screen->controller();
        QTRY_COMPARE(f.api.backend.requestsTo(kList).size(), 1);
        f.stack->pop();
        // Waits past the 200 ms delay so the late answer arrives after the pop.
        QTest::qWait(400);
        QVERIFY(!controller || controller->items().isEmpty());
    }
};

// QTEST_MAIN supplies main with a QApplication. The moc include is needed because the Q_OBJECT
// test class lives in this .cpp file.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
