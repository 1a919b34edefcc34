#include "main.h"

#include "engine/engine.h"
#include "platform/system_chrome.h"
#include "root/studio_app.h"

#include <QtGlobal>

namespace tamsu {

QCoro::Task<void> appMain()
{
    // The engine runs before the entry is called, so its channels are usable from here on.
    co_await prepareStudioWindow();
    SystemChrome::setPreferredOrientations({DeviceOrientation::portraitUp, DeviceOrientation::portraitDown,
                                            DeviceOrientation::landscapeLeft,
                                            DeviceOrientation::landscapeRight});
    SystemChrome::setEnabledSystemUiMode(SystemUiMode::edgeToEdge);
    SystemChrome::setSystemUiOverlayStyle({Qt::transparent, Qt::transparent, Qt::transparent, true, true});
    engine::runApp(new TamsuStudioApp);
}

} // namespace tamsu

extern "C" Q_DECL_EXPORT void tamsu_app_main()
{
    tamsu::appMain();
}
