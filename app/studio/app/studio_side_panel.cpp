/*
 * Keeps the side panel's state (created, open, focused, its addresses and the attached web view)
 * and calls `changed` after each change that shows. The first open only records its address as the
 * initial one; opens made before a web view is attached keep the latest address as pending, which
 * attach then loads; once a view is attached, open loads across sites and wakes its media. Hiding
 * puts media to sleep through a detached coroutine that rechecks the panel after its await.
 */
#include "studio/app/studio_side_panel.h"

#include "studio/app/diagnostics.h"
#include "studio/app/studio_addresses.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

namespace tamsu {

namespace {

// Runs on its own; a panel that goes away meanwhile is not touched again.
QCoro::Task<void> applyPanelAwake(QPointer<StudioSidePanel> panel, bool awake)
{
    if (!panel || !panel->controller())
        co_return;
    co_await panel->controller()->setAllMediaPlaybackSuspended(!awake);
    // Waking only lifts the suspension; going to sleep also pauses what is playing, after checking
    // again that the panel and its view survived the first await.
    if (awake || !panel || !panel->controller())
        co_return;
    co_await panel->controller()->pauseAllMediaPlayback();
}

} // namespace

StudioSidePanel::StudioSidePanel(StudioDiagnostics &diagnostics, std::function<void()> changed,
                                 QObject *parent)
    : QObject(parent)
    , m_diagnostics(diagnostics)
    , m_changed(std::move(changed))
{
}

StudioSidePanel::~StudioSidePanel() = default;

bool StudioSidePanel::open(const QString &url)
{
    if (!isWebAddress(url))
        return false;
    if (!m_created) {
        m_initialUrl = url;
        m_created = true;
    } else if (!m_controller) {
        m_pendingUrl = url;
    } else {
        // The view is left where it is when the new address has the same siteOf result as the
        // current page.
        if (siteOf(m_controller->url().toString()) != siteOf(url))
            m_controller->loadUrl(QUrl(url));
        setAwake(true);
    }
    m_open = true;
    m_diagnostics.log(QStringLiteral("panel open ") + url);
    m_changed();
    return true;
}

void StudioSidePanel::hide()
{
    if (!m_open)
        return;
    m_open = false;
    m_focused = false;
    setAwake(false);
    m_diagnostics.log(QStringLiteral("panel hide"));
    m_changed();
}

bool StudioSidePanel::back()
{
    if (!m_controller)
        return false;
    m_controller->goBack();
    return true;
}

bool StudioSidePanel::forward()
{
    if (!m_controller)
        return false;
    m_controller->goForward();
    return true;
}

bool StudioSidePanel::reload()
{
    if (!m_controller)
        return false;
    m_controller->reload();
    return true;
}

void StudioSidePanel::setFocused(bool value)
{
    // Focus can't be gained while the panel is closed, and hide clears it.
    m_focused = value && m_open;
}

void StudioSidePanel::setAwake(bool awake)
{
    if (m_controller)
        applyPanelAwake(QPointer(this), awake);
}

void StudioSidePanel::attach(WebViewController *controller)
{
    m_controller = controller;
    const std::optional<QString> pending = std::exchange(m_pendingUrl, std::nullopt);
    // A pending address equal to the initial one is not loaded again; the pending slot is emptied
    // either way.
    if (pending && pending != m_initialUrl)
        controller->loadUrl(QUrl(*pending));
}

void StudioSidePanel::onState(const std::optional<QString> &title)
{
    if (title)
        m_title = title;
    if (m_controller)
        m_canGoBack = m_controller->canGoBack();
    m_changed();
}

void StudioSidePanel::onRendererGone()
{
    m_diagnostics.log(QStringLiteral("panel renderer gone"));
    // With no view attached the loss is only logged.
    if (m_controller)
        m_controller->reload();
}

} // namespace tamsu
