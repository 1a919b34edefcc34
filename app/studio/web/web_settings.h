#pragma once

#include "platform/web/web_view_settings.h"

namespace tamsu {

// The settings shared by the studio's web views: the main view and the sign-in popup use
// the plain form, the side panel passes `panel`.
//
// Swipe navigation, link previews and a separate horizontal scroll bar (which the panel
// form would switch on) do not exist in this platform's web engine; inline playback is
// how desktop pages always play media.
WebViewSettings studioWebSettings(bool panel = false);

} // namespace tamsu
