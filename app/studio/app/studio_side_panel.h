#pragma once

#include "platform/web/web_view_controller.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tamsu {

class StudioDiagnostics;

// The side panel beside the studio: a second web view for the web pages that the studio opens
// in new windows. It is made on its first opening and kept when hidden, asleep (its media
// paused) until it opens again.
class StudioSidePanel : public QObject {
    Q_OBJECT
public:
    // `changed` is called after every change that shows.
    StudioSidePanel(StudioDiagnostics &diagnostics, std::function<void()> changed, QObject *parent = nullptr);
    ~StudioSidePanel() override;

    // Opens the panel on a web address; answers false (and stays as it is) for any other.
    bool open(const QString &url);
    void hide();
    // Each answers whether the panel had a web view to drive.
    bool back();
    bool forward();
    bool reload();
    // The panel has the keyboard focus (it only can while open).
    void setFocused(bool value);

    // The web view has come: an address asked for meanwhile loads.
    void attach(WebViewController *controller);
    // The page's title (when it gave one) and history changed.
    void onState(const std::optional<QString> &title);
    void onRendererGone();
    // Lets go of the web view.
    void dispose() { m_controller = nullptr; }

    bool created() const { return m_created; }
    bool isOpen() const { return m_open; }
    bool focused() const { return m_focused; }
    const std::optional<QString> &initialUrl() const { return m_initialUrl; }
    const std::optional<QString> &pendingUrl() const { return m_pendingUrl; }
    WebViewController *controller() const { return m_controller; }
    const std::optional<QString> &title() const { return m_title; }
    bool canGoBack() const { return m_canGoBack; }

private:
    void setAwake(bool awake);

    StudioDiagnostics &m_diagnostics;
    std::function<void()> m_changed;
    bool m_created = false;
    bool m_open = false;
    bool m_focused = false;
    std::optional<QString> m_initialUrl;
    std::optional<QString> m_pendingUrl;
    WebViewController *m_controller = nullptr;
    std::optional<QString> m_title;
    bool m_canGoBack = false;
};

} // namespace tamsu
