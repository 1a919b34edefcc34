/*
 * Routes the windows that the studio's pages open. Sign-in addresses go to the popup handler when
 * one is set; every other window is recorded as a sink id and its address goes to the side panel,
 * an external application or the panel's own view, depending on which view opened it. The
 * `changed` callback runs when the sink list grows or shrinks.
 */
#include "studio/app/studio_new_windows.h"

#include "platform/url_opener.h"
#include "studio/app/diagnostics.h"
#include "studio/app/studio_addresses.h"
#include "studio/app/studio_side_panel.h"

#include <QUrl>

namespace tamsu {

namespace {

std::optional<QString> urlText(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    return url->toString();
}

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

StudioNewWindows::StudioNewWindows(StudioSidePanel &panel, StudioDiagnostics &diagnostics,
                                   std::function<void()> changed)
    : m_panel(panel)
    , m_diagnostics(diagnostics)
    , m_changed(std::move(changed))
{
}

bool StudioNewWindows::fromMain(const CreateWindowRequest &action)
{
    const std::optional<QString> address = urlText(action.url);
    m_diagnostics.log(QStringLiteral("main new window ") + orNull(address));
    // No address reads as a sign-in popup, so the ones below have one.
    if (isAuthPopupUrl(address)) {
        showPopup(action);
        return true;
    }
    sink(action.windowId);
    // The panel gets the first try; only when it refuses and the address passes
    // isSafeExternalAddress does the system opener get it.
    if (!m_panel.open(*address) && isSafeExternalAddress(*address))
        UrlOpener::instance().openUrl(QUrl(*address));
    return true;
}

bool StudioNewWindows::fromPanel(const CreateWindowRequest &action)
{
    const std::optional<QString> address = urlText(action.url);
    if (isAuthPopupUrl(address)) {
        showPopup(action);
        return true;
    }
    sink(action.windowId);
    // A panel's window loads in the panel's own view, and only when that view has a controller.
    if (m_panel.controller() && (isViewableAddress(*address) || isSafeExternalAddress(*address)))
        m_panel.controller()->loadUrl(QUrl(*address));
    return true;
}

void StudioNewWindows::sink(int windowId)
{
    // Ids are appended without a duplicate check; release removes one occurrence per call.
    m_sinkIds.append(windowId);
    m_changed();
}

void StudioNewWindows::release(int windowId)
{
    // An unknown id changes nothing and notifies no one.
    if (m_sinkIds.removeOne(windowId))
        m_changed();
}

void StudioNewWindows::showPopup(const CreateWindowRequest &action)
{
    if (m_popupHandler)
        m_popupHandler(PopupRequest{action});
}

} // namespace tamsu
