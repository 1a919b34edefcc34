// Notifications benchmark.
//
//   notifications_bench [runs] [items]
//
// The inbox in a 1440 x 900 window against the fake backend serving `items` notifications
// (default 10,000), every third one unread, bodies of one to four lines. Per run:
// 1. F5: from the key press to the spinner painted, and to the first tile painted; the second
//    figure also given from the moment the fetched list reached the screen (the wait the screen
//    itself adds, target < 100 ms).
// 2. Tap: a click on an unread tile, to that tile repainted read; also from the backend's answer
//    reaching the screen (target < 100 ms).
// 3. "Mark all read": the click to the tiles repainted read; also from the answer.
// Medians over the runs, and the number of tile widgets that exist.
// Run it headless: QT_QPA_PLATFORM=offscreen.
#include "bench_common/bench_util.h"
#include "bench_common/screen_bench.h"
#include "screens/notifications/notifications_screen.h"
#include "widgets/content_widgets.h"
#include "widgets/spinner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace tamsu;
using namespace tamsu::test;

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QString body(int i)
{
    static const QString sentence =
        QStringLiteral("Your catalogue photos for the festive collection are ready to share. ");
    return sentence.repeated(1 + i % 4).trimmed();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(10, atoi(argv[2])) : 10000;

    bench::SignedInSession session;
    FakeBackend &backend = session.api.backend;
    // The backend keeps the notifications (so each one can be marked read), but always lists
    // them as first sent: every run starts with the same unread ones.
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        FakeBackend::Notification item;
        item.title = QStringLiteral("Notification %1").arg(i + 1);
        item.body = body(i);
        item.icon = QStringLiteral("auto_awesome");
        item.timeAgo = QStringLiteral("%1h ago").arg(i % 24 + 1);
        item.unread = i % 3 == 0;
        const qint64 id = backend.addNotification(item);
        items.push_back({{"id", id},
                         {"title", item.title.toStdString()},
                         {"body", item.body.toStdString()},
                         {"icon", item.icon.toStdString()},
                         {"time_ago", item.timeAgo.toStdString()},
                         {"unread", item.unread}});
    }
    backend.misbehave(QStringLiteral("/notifications"),
                      FakeBackend::Misbehaviour::withJson({{"success", true}, {"items", items}}));

    bench::StackWindow shown;
    auto *screen = new NotificationsScreen;
    shown.stack->push(screen, PageTransition::none());
    if (!waitFor([&] { return screen->bodyState() == NotificationsScreen::BodyState::list; })) {
        std::fprintf(stderr, "the list never showed\n");
        return 1;
    }

    QElapsedTimer clock;
    bench::PaintWatch watch(clock);
    app.installEventFilter(&watch);
    std::optional<double> answeredAt;
    QObject::connect(&screen->controller(), &NotificationsController::changed, &shown.window,
                     [&] { answeredAt = clock.nsecsElapsed() / 1e6; });

    std::vector<double> spinner, list, listAfterFetch, tap, tapAfterAnswer, all, allAfterAnswer;
    for (int run = 0; run < runs; ++run) {
        // ---- F5 ----
        bool spinnerPainted = false;
        watch.paintedAt.reset();
        watch.wanted = [&](QObject *object) {
            if (qobject_cast<Spinner *>(object) && !spinnerPainted) {
                spinnerPainted = true;
                spinner.push_back(clock.nsecsElapsed() / 1e6);
            }
            return qobject_cast<NotificationTile *>(object) && !screen->controller().loading();
        };
        clock.start();
        QTest::keyClick(screen, Qt::Key_F5);
        if (!waitFor([&] { return watch.paintedAt.has_value(); }))
            return 1;
        list.push_back(*watch.paintedAt);
        listAfterFetch.push_back(*watch.paintedAt - *answeredAt);
        if (!spinnerPainted)
            spinner.push_back(-1);

        // ---- a tap ----
        NotificationTile *target = nullptr;
        for (NotificationTile *tile : screen->tiles()) {
            if (tile->item().unread && !tile->visibleRegion().isEmpty()) {
                target = tile;
                break;
            }
        }
        if (!target) {
            std::fprintf(stderr, "no unread tile in view\n");
            return 1;
        }
        watch.paintedAt.reset();
        answeredAt.reset();
        watch.wanted = [&](QObject *object) { return object == target && !target->item().unread; };
        clock.start();
        QTest::mouseClick(target, Qt::LeftButton);
        if (!waitFor([&] { return watch.paintedAt.has_value(); }))
            return 1;
        tap.push_back(*watch.paintedAt);
        tapAfterAnswer.push_back(*watch.paintedAt - *answeredAt);

        // ---- mark all read ----
        QPointer<NotificationTile> unread;
        for (NotificationTile *tile : screen->tiles()) {
            if (tile->item().unread && !tile->visibleRegion().isEmpty())
                unread = tile;
        }
        watch.paintedAt.reset();
        answeredAt.reset();
        watch.wanted = [&](QObject *object) { return unread && object == unread && !unread->item().unread; };
        clock.start();
        QTest::mouseClick(screen->markAllButton(), Qt::LeftButton);
        if (!waitFor([&] { return watch.paintedAt.has_value(); }))
            return 1;
        all.push_back(*watch.paintedAt);
        allAfterAnswer.push_back(*watch.paintedAt - *answeredAt);
    }
    app.removeEventFilter(&watch);

    std::printf("notifications_bench: %d items, %d runs, load %s\n", count, runs,
                qPrintable(bench::loadAverage()));
    std::printf("F5 -> spinner painted:            median %7.1f ms\n", bench::median(spinner));
    std::printf("F5 -> list painted:               median %7.1f ms (fetch included)\n", bench::median(list));
    std::printf("list fetched -> list painted:     median %7.1f ms (target < 100)\n",
                bench::median(listAfterFetch));
    std::printf("tap -> tile repainted:            median %7.1f ms (request included)\n", bench::median(tap));
    std::printf("tap answered -> tile repainted:   median %7.1f ms (target < 100)\n",
                bench::median(tapAfterAnswer));
    std::printf("mark all -> tiles repainted:      median %7.1f ms (request included)\n", bench::median(all));
    std::printf("mark all answered -> repainted:   median %7.1f ms (target < 100)\n",
                bench::median(allAfterAnswer));
    std::printf("tile widgets: %lld for %d items\n",
                qlonglong(screen->findChildren<NotificationTile *>().size()), count);
    std::printf("resident memory: %.0f MB\n", bench::residentMb());
    return 0;
}
