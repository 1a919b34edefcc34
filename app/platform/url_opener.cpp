/*
 * Returns a process-wide UrlOpener that hands addresses to QDesktopServices, unless setInstance
 * installed a replacement; null puts the desktop opener back.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

namespace tamsu {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    // The result is QDesktopServices' own success flag.
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener *&replacement()
{
    static UrlOpener *s_replacement = nullptr;
    return s_replacement;
}

} // namespace

UrlOpener &UrlOpener::instance()
{
    static DesktopUrlOpener s_desktop;
    if (UrlOpener *opener = replacement())
        return *opener;
    return s_desktop;
}

void UrlOpener::setInstance(UrlOpener *opener)
{
    replacement() = opener;
}

} // namespace tamsu
