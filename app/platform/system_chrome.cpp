/*
 * Empty definitions: each setter accepts its argument and ignores it.
 */
#include "platform/system_chrome.h"

namespace tamsu::SystemChrome {

void setPreferredOrientations(const QList<DeviceOrientation> &) {}

void setEnabledSystemUiMode(SystemUiMode) {}

void setSystemUiOverlayStyle(const SystemUiOverlayStyle &) {}

} // namespace tamsu::SystemChrome
