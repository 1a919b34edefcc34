#pragma once

#include "platform/web/web_view_settings.h"

#include <QUrl>

#include <optional>

namespace tamsu {

// What a web view is built from.
struct WebViewOptions {
    WebViewSettings settings;
    UserScripts userScripts;
    // The address loaded first; none when empty.
    QUrl initialUrl;
    // Adopt the new window held under this id (see PendingWindows) instead of starting
    // with a page of its own. Its document is already loading, so the user scripts apply
    // from its next document on.
    std::optional<int> windowId;
    // The page draws no background of its own where its document has none.
    bool transparentBackground = false;
};

} // namespace tamsu
