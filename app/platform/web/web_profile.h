#pragma once

#include "platform/web/cookie_source.h"

#include <QString>

namespace tamsu {

class CookieMirror;

// Where the application's one web engine profile keeps its storage, and the cookies of its
// store, readable at any time: before the profile exists (the home screen reads them without
// loading the web engine) as after. The web engine module builds the profile itself
// (WebEngineProfile) with the first web view.
class WebProfile {
public:
    // The cookies that the profile's store holds.
    static const CookieSource &cookies();
    // The copy behind cookies(): read from the profile's cookie database on first use, then
    // kept current by the profile's store once that exists.
    static CookieMirror &cookieMirror();

    // The folder for the profile's storage (tests set a temporary folder). Takes effect only
    // before the cookies or the profile are first used.
    static void setStoragePath(const QString &path);
    // The folder used when none was set: the application root passes "WebEngine" in the
    // studio's data folder; without it, "WebEngine" in the application-support folder.
    static void setDefaultStoragePath(const QString &path);
    static QString storagePath();
};

} // namespace tamsu
