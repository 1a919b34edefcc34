#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tamsu {

// How one web view behaves. The defaults are the engine's own behaviour, so a view
// built from `WebViewSettings{}` with one field changed differs only in that field.
//
// Settings that Qt WebEngine 6.4 does not offer, left out on this platform:
// - inline media playback: desktop pages always play media inline;
// - back and forward navigation by swipe gestures: Qt WebEngine has no history gestures;
// - link previews: there is no force-touch preview in Qt WebEngine;
// - horizontal scroll bar on its own: Qt only shows or hides both scroll bars together;
// - over-scroll effect: Qt WebEngine draws none on this platform;
// - renderer priority: Qt offers no per-view control of the content process priority;
// - safe-browsing checks: Qt WebEngine is built without safe browsing, so they are always off;
// - removing text-selection menu items: Qt WebEngine shows no text-selection menu;
// - layout algorithm: the engine has only its normal layout;
// - cookies shared with the engine's cookie store: every view uses the one shared profile.
struct WebViewSettings {
    // Page scripts run at all (user scripts and the page bridge included).
    bool scriptsEnabled = true;
    // Page scripts may open windows without a user gesture.
    bool scriptsCanOpenWindows = false;
    // New-window requests reach the create-window event; otherwise no window opens.
    bool multipleWindows = false;
    // Downloads reach the download event; otherwise they are dropped. The engine never
    // saves a download itself.
    bool downloadEvents = false;
    // Every navigation is offered to the navigation-decision event.
    bool navigationDecisions = false;
    // Sub-resource requests are offered to the request-interception events.
    bool requestInterception = false;
    // Media start only after a user gesture.
    bool mediaNeedsUserGesture = true;
    // Active plain-http content (scripts, frames) may run in a secure page. The engine
    // upgrades passive mixed content (images, media) to https on its own.
    bool mixedContentAllowed = false;
    // The user agent. Qt WebEngine keeps one user agent per profile, so a view built with
    // one sets it for the shared profile; every view of the application uses the same one.
    std::optional<QString> userAgent;
    // Initial zoom in percent; 0 keeps the engine's default.
    int initialScale = 0;
    // Navigating to local files and local pages reading other local files.
    bool fileAccess = true;
    // Pages may ask for the location; without it such requests are denied at once.
    bool geolocation = true;
    // A link that the user follows to a scheme the engine cannot show itself (mailto:,
    // tel:, smb:, vscode:, ...) is handed to the system's default application for that
    // scheme. Off: such a link does nothing. A new window keeps the setting of the page
    // that opened it.
    bool otherSchemesToSystem = true;
};

// A script injected into every document of a web view at document start, in the
// page's own script world, for every origin; after the page bridge and before the
// page's own scripts.
struct UserScript {
    QString source;
    bool mainFrameOnly = false;
};

using UserScripts = QList<UserScript>;

} // namespace tamsu
