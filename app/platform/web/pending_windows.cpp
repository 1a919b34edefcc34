/*
 * Keeps waiting windows in one static registry under increasing ids. hold stores a guarded pointer
 * and schedules release, take removes the entry, and release deletes whatever take found.
 */
#include "platform/web/pending_windows.h"

#include "platform/web/web_page.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace tamsu {

namespace {

struct Registry {
    QHash<int, QPointer<WebPage>> windows;
    int lastId = 0;
    // Long enough for a dialog or a hidden view to be built after the request.
    std::chrono::milliseconds releaseDelay{30000};
};

Registry &registry()
{
    static Registry s_registry;
    return s_registry;
}

} // namespace

int PendingWindows::hold(WebPage *page)
{
    Registry &r = registry();
    const int id = ++r.lastId;
    // Detached, so no former parent deletes the waiting page.
    page->setParent(nullptr);
    r.windows.insert(id, page);
    // With the page as the timer's context, a deleted page drops the timer. An adopted page
    // survives, since release then finds no entry.
    QTimer::singleShot(r.releaseDelay, page, [id] { release(id); });
    return id;
}

WebPage *PendingWindows::take(int windowId)
{
    return registry().windows.take(windowId).data();
}

void PendingWindows::release(int windowId)
{
    if (WebPage *page = take(windowId))
        page->deleteLater();
}

bool PendingWindows::isPending(int windowId)
{
    return !registry().windows.value(windowId).isNull();
}

std::chrono::milliseconds PendingWindows::releaseDelay()
{
    return registry().releaseDelay;
}

void PendingWindows::setReleaseDelay(std::chrono::milliseconds delay)
{
    registry().releaseDelay = delay;
}

} // namespace tamsu
