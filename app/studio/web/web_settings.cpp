#include "studio/web/web_settings.h"

#include "platform/web/user_agent.h"

namespace tamsu {

WebViewSettings studioWebSettings(bool panel)
{
    Q_UNUSED(panel);
    WebViewSettings settings;
    settings.scriptsEnabled = true;
    settings.scriptsCanOpenWindows = true;
    settings.multipleWindows = true;
    settings.downloadEvents = true;
    settings.navigationDecisions = false;
    settings.userAgent = QString::fromLatin1(kStudioUserAgent);
    return settings;
}

} // namespace tamsu
