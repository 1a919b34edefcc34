#pragma once

#include <QUrl>

namespace tamsu {

// Opens an address or a folder in another application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;

    static UrlOpener &instance();
    static void setInstance(UrlOpener *opener); // null restores the default; not owned
};

} // namespace tamsu
