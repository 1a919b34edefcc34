#include "standard_menu.h"

#include "config/built_in_settings.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>

namespace tamsu::host {

namespace {

QString withPlaceholder(const char *text)
{
    return QString::fromUtf8(text).arg(QString::fromUtf8(appNamePlaceholder));
}

void showAbout(QMainWindow *window)
{
    // Not modal and not waited for: the about box must not hold up the event loop.
    auto *box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("TAMSU Studio"),
                        QStringLiteral("TAMSU Studio %1").arg(QString::fromUtf8(builtin::kAppVersion)),
                        QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

void buildStandardMenu(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    // The platform's own colours, every role set: the bar then keeps them when the window
    // takes its black background and the application its dark ink.
    bar->setPalette(bar->style()->standardPalette());

    // The platform shows the application's own name as the application menu's title.
    QMenu *appMenu = bar->addMenu(QStringLiteral("TAMSU Studio"));
    appMenu->addAction(withPlaceholder("About %1"), window, [window] { showAbout(window); });
    appMenu->addSeparator();
    appMenu->addAction(withPlaceholder("Hide %1"), QKeySequence(Qt::ControlModifier | Qt::Key_H), window,
                       &QWidget::showMinimized);
    appMenu->addSeparator();
    appMenu->addAction(withPlaceholder("Quit %1"), QKeySequence(Qt::ControlModifier | Qt::Key_Q), window,
                       &QApplication::closeAllWindows);

    QMenu *viewMenu = bar->addMenu(QStringLiteral("View"));
    viewMenu->addAction(QStringLiteral("Enter Full Screen"), window,
                        [window] { window->setWindowState(window->windowState() ^ Qt::WindowFullScreen); });

    QMenu *windowMenu = bar->addMenu(QStringLiteral("Window"));
    windowMenu->addAction(QStringLiteral("Minimize"), QKeySequence(Qt::ControlModifier | Qt::Key_M), window,
                          &QWidget::showMinimized);
    windowMenu->addAction(QStringLiteral("Zoom"), window,
                          [window] { window->setWindowState(window->windowState() ^ Qt::WindowMaximized); });
}

QMenu *menuTitled(QMenuBar *bar, const QString &title)
{
    for (QAction *action : bar->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

} // namespace tamsu::host
