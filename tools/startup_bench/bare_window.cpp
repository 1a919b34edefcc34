// The yardstick: a bare Qt Widgets program that opens one window of the studio's size and
// maximises it, with nothing else to load. With --menu the window also gets a menu bar of
// three menus, the least text a window with menus paints in its first frame.
//
// Built a second time linked against App (TAMSU_BARE_WITH_APP): the same window, with every
// library the program loads and their start-up code, but none of the program's own work; the
// floor the program can reach. With --defer-gl it makes the host's choice about the web
// engine's OpenGL context before the application object, as the program does.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <cstring>

#ifdef TAMSU_BARE_WITH_APP
#include "platform/web/web_graphics.h"
#endif

int main(int argc, char *argv[])
{
#ifdef TAMSU_BARE_WITH_APP
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--defer-gl") == 0)
            tamsu::deferWebGraphics();
    }
#endif
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    if (app.arguments().contains(QStringLiteral("--menu"))) {
        for (const char *title : {"Application", "View", "Window"})
            window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    }
    window.resize(1440, 900);
    window.show();
    window.setWindowState(Qt::WindowMaximized);
    return QApplication::exec();
}
