#include "main.h"
#include "config/built_in_settings.h"
#include "main_window.h"
#include "platform/web/web_engine_warm_up.h"
#include "platform/web/web_graphics.h"
#include "ui/theme.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine's OpenGL context is made when the first web view is, not on the way to
    // the first frame.
    tamsu::deferWebGraphics();
    // ... and gets ready while the home screen is idle, so that Start does not wait for it.
    tamsu::WebEngineWarmUp::setEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TAMSU Studio"));
    QApplication::setApplicationVersion(QString::fromUtf8(tamsu::builtin::kAppVersion));
    // The installed launcher entry's name: desktops that group windows by it (Wayland's app id)
    // put the window under the entry. On X11 the entry names the window's class instead.
    QGuiApplication::setDesktopFileName(QStringLiteral(TAMSU_APP_ID));
    // The program ends when its last window closes (Qt's default, stated here on purpose).
    QApplication::setQuitOnLastWindowClosed(true);
    // The theme goes in before any widget exists: set later, it would restyle the whole
    // window on the way to the first frame.
    tamsu::Theme::apply(app);

    tamsu::host::MainWindow window;
    window.engine()->run(&tamsu_app_main);
    return QApplication::exec();
}
