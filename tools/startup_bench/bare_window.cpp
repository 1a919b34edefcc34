// The yardstick: a bare Qt Widgets program that opens one window of the studio's size and
// maximises it, with nothing else to load. With --menu the window also gets a menu bar of
// three menus, the least text a window with menus paints in its first frame.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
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
