/*
 * Sets up the main window in two stages: the standard menu and an 800×600 frame first, then the
 * engine, its view, the registered plugins and the "tamsu/native" channel. The channel's handler
 * answers two calls from the application library: one installs the studio menu items and the other
 * plays the download sound. installStudioMenu rewrites the placeholder titles and adds Reload,
 * Home and Close once. menuReload and menuHome pass those menu choices back over the same channel.
 * The sound object is shared with the handler, so it lives as long as the handler does.
 */
#include "main_window.h"

#include "download_sound.h"
#include "generated_plugin_registrant.h"
#include "standard_menu.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

namespace tamsu::host {

namespace {

const QString appName = QStringLiteral("TAMSU Studio");

// Compares the exact text. The check is what makes a repeated installStudioMenu add nothing.
bool hasItemTitled(const QMenu *menu, const QString &title)
{
    const QList<QAction *> actions = menu->actions();
    return std::any_of(actions.begin(), actions.end(), [&](const QAction *a) { return a->text() == title; });
}

QAction *insertAt(QMenu *menu, int index, QAction *action)
{
    // value() returns null past the end, and insertAction with a null anchor appends, so an index
    // beyond the last item adds at the end.
    menu->insertAction(menu->actions().value(index), action);
    return action;
}

QAction *menuItem(QMenu *menu, const QString &title, const QKeySequence &keys)
{
    // Parented to the menu, which therefore owns and deletes it.
    auto *action = new QAction(title, menu);
    action->setShortcut(keys);
    // Like a menu bar's key equivalents, they answer in every window of the application.
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_sound(std::make_shared<DownloadSound>())
{
    // What the window starts with before the engine arrives: its standard menu and frame.
    buildStandardMenu(this);
    resize(800, 600);
    // Runs after resize, so the frame awakeFromNib saves and restores is the 800×600 one.
    awakeFromNib();
}

MainWindow::~MainWindow() = default;

void MainWindow::awakeFromNib()
{
    m_engine = std::make_unique<engine::Engine>();
    // The window keeps its own frame rather than taking the size of the engine's view.
    const QRect frame = geometry();
    setCentralWidget(m_engine->view());
    setGeometry(frame);
    RegisterGeneratedPlugins(m_engine->registry());

    auto channel =
        std::make_unique<engine::MethodChannel>(QStringLiteral("tamsu/native"), m_engine->messenger());
    // The handler holds a QPointer, so a call arriving after the window is gone skips the window's
    // part but still replies success. It also holds its own share of the sound.
    channel->setMethodCallHandler(
        [window = QPointer<MainWindow>(this), sound = m_sound](const engine::MethodCall &call,
                                                               const engine::MethodChannel::Reply &reply) {
            if (call.method == QLatin1String("installStudioMenu")) {
                if (window)
                    window->installStudioMenu();
                reply(engine::MethodResponse::success());
            } else if (call.method == QLatin1String("playDownloadSound")) {
                sound->play();
                if (window)
                    Q_EMIT window->downloadSoundPlayed();
                reply(engine::MethodResponse::success());
            } else {
                reply(engine::MethodResponse::notImplemented());
            }
        });
    m_tamsuChannel = std::move(channel);
}

void MainWindow::installStudioMenu()
{
    // menuBar() would create an empty bar; an absent one means there is nothing to do.
    auto *bar = qobject_cast<QMenuBar *>(menuWidget());
    if (!bar)
        return;

    const QList<QAction *> topItems = bar->actions();
    // The first top-level item is taken as the application menu. An empty bar, or a first item
    // with no submenu, skips renaming. For example, "About APP_NAME" becomes "About TAMSU Studio",
    // and a second run finds no placeholder left.
    if (QMenu *appMenu = topItems.isEmpty() ? nullptr : topItems.first()->menu()) {
        const QString placeholder = QString::fromUtf8(appNamePlaceholder);
        for (QAction *item : appMenu->actions()) {
            if (item->text().contains(placeholder))
                item->setText(item->text().replace(placeholder, appName));
        }
    }

    // The Reload check guards the whole block, so Home and the separator come only with Reload.
    // The View menu then reads Reload, Home, separator and then its earlier items.
    if (QMenu *view = menuTitled(bar, QStringLiteral("View"));
        view && !hasItemTitled(view, QStringLiteral("Reload"))) {
        QAction *reload = insertAt(
            view, 0, menuItem(view, QStringLiteral("Reload"), QKeySequence(Qt::ControlModifier | Qt::Key_R)));
        connect(reload, &QAction::triggered, this, &MainWindow::menuReload);
        QAction *home = insertAt(view, 1,
                                 menuItem(view, QStringLiteral("Home"),
                                          QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_H)));
        connect(home, &QAction::triggered, this, &MainWindow::menuHome);
        auto *separator = new QAction(view);
        separator->setSeparator(true);
        insertAt(view, 2, separator);
    }

    if (QMenu *windows = menuTitled(bar, QStringLiteral("Window"));
        windows && !hasItemTitled(windows, QStringLiteral("Close"))) {
        // Index 1 puts Close after the menu's first item (Minimize in the standard menu); in an
        // empty menu it goes first.
        QAction *close = insertAt(
            windows, windows->actions().isEmpty() ? 0 : 1,
            menuItem(windows, QStringLiteral("Close"), QKeySequence(Qt::ControlModifier | Qt::Key_W)));
        // No fixed target: the window that has the keyboard closes.
        connect(close, &QAction::triggered, qApp, [] {
            if (QWidget *active = QApplication::activeWindow())
                active->close();
        });
    }
}

void MainWindow::menuReload()
{
    // The channel exists only once awakeFromNib has finished, so until then a menu choice sends
    // nothing.
    if (m_tamsuChannel)
        m_tamsuChannel->invokeMethodAndForget(QStringLiteral("menuReload"));
}

void MainWindow::menuHome()
{
    if (m_tamsuChannel)
        m_tamsuChannel->invokeMethodAndForget(QStringLiteral("menuHome"));
}

} // namespace tamsu::host
