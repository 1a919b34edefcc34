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
    // The pages shown here are other parties'; one click on a link must not start a
    // program or open a share on this computer. The studio hands only a new window's mail,
    // phone or message address to the system, and does so itself.
    settings.otherSchemesToSystem = false;
    return settings;
}

} // namespace tamsu
