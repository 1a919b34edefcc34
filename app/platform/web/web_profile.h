#pragma once

#include "platform/web/cookie_source.h"

#include <QString>

class QWebEngineProfile;

namespace tamsu {

// The application's one web engine profile, shared by every web view: persistent storage
// (cookies included) under the data folder, the studio's user agent, downloads handed to
// the page that started them, and the cookie store readable by address. It is built
// lazily, by the first web view; the cookies can be read before that.
class WebProfile {
public:
    static QWebEngineProfile *profile();
    // The cookies that the profile's store holds, readable at any time.
    static const CookieSource &cookies();

    // The folder for the profile's storage: "WebEngine" in the data folder unless set
    // (tests set a temporary folder). Takes effect only before the cookies or the profile
    // are first used.
    static void setStoragePath(const QString &path);
    static QString storagePath();
};

} // namespace tamsu
