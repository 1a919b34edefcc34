// The host program's window frame: its menu bar over the black background that the studio
// gives the window, with the application's theme in force.
#include "gallery_registry.h"
#include "root/studio_app.h"
#include "standard_menu.h"
#include "ui/page_stack.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

namespace tamsu {

namespace {

void buildMenuBar(GalleryScene &scene)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *window = new QMainWindow;
    host::buildStandardMenu(window);
    // As the window control does with the studio's window options.
    QPalette background = window->palette();
    background.setColor(QPalette::Window, studioWindowOptions().backgroundColor);
    window->setPalette(background);
    window->setAutoFillBackground(true);
    window->setCentralWidget(new QWidget);
    layout->addWidget(window);
    scene.stack->push(page);
}

const GalleryRegistration menuBar(QStringLiteral("host/menu-bar"),
                                  QStringLiteral("The host window's menu bar on the studio's black window"),
                                  buildMenuBar);

} // namespace

} // namespace tamsu
