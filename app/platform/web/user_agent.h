#pragma once

namespace tamsu {

// The user agent of every web view of the application, also sent by the studio's own
// HTTP downloads. Qt WebEngine 6.4 sends no client-hint headers, so this text is all
// that a site learns of the browser.
inline constexpr const char *kStudioUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.5 Safari/605.1.15";

} // namespace tamsu
