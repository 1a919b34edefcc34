#pragma once

#include "platform/web/web_view_controller.h"

#include <QList>

#include <functional>

namespace tamsu {

class StudioDiagnostics;
class StudioSidePanel;

// One new window that is to be shown as a sign-in popup, on its way from the controller
// to the shell's popup handler.
struct PopupRequest {
    CreateWindowRequest action;
};

// Where the windows that the studio's pages open go. A sign-in window is shown as a popup;
// every other one is kept hidden as a sink (the page holds on to it), and its address opens
// in the side panel, or in another application when it names a person or a number.
class StudioNewWindows {
public:
    using PopupHandler = std::function<void(const PopupRequest &request)>;

    // `changed` is called when the sinks change.
    StudioNewWindows(StudioSidePanel &panel, StudioDiagnostics &diagnostics, std::function<void()> changed);

    // Both answer true: the request is handled here.
    bool fromMain(const CreateWindowRequest &action);
    bool fromPanel(const CreateWindowRequest &action);
    void sink(int windowId);
    void release(int windowId);

    const QList<int> &sinkIds() const { return m_sinkIds; }
    const PopupHandler &popupHandler() const { return m_popupHandler; }
    void setPopupHandler(PopupHandler handler) { m_popupHandler = std::move(handler); }

private:
    void showPopup(const CreateWindowRequest &action);

    StudioSidePanel &m_panel;
    StudioDiagnostics &m_diagnostics;
    std::function<void()> m_changed;
    PopupHandler m_popupHandler;
    QList<int> m_sinkIds;
};

} // namespace tamsu
