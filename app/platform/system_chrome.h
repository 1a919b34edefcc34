#pragma once

#include <QColor>
#include <QList>

namespace tamsu {

enum class DeviceOrientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };
enum class SystemUiMode { edgeToEdge };

struct SystemUiOverlayStyle {
    QColor statusBarColor;
    QColor systemNavigationBarColor;
    QColor systemNavigationBarDividerColor;
    bool darkStatusBarIcons = false;
    bool darkNavigationBarIcons = false;
};

// Process-wide system UI settings of devices with a status bar, a navigation bar and a
// rotating screen. A desktop window has none of these, so here they change nothing.
namespace SystemChrome {
void setPreferredOrientations(const QList<DeviceOrientation> &orientations);
void setEnabledSystemUiMode(SystemUiMode mode);
void setSystemUiOverlayStyle(const SystemUiOverlayStyle &style);
} // namespace SystemChrome

} // namespace tamsu
