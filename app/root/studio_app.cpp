#include "root/studio_app.h"

#include "platform/folders.h"
#include "platform/web/web_profile.h"
#include "screens/sign_in/splash_screen.h"
#include "studio/config.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QVBoxLayout>

namespace tamsu {

namespace {

// The callback's work lives in a plain coroutine: the callback object itself may be gone
// before the window is shown.
QCoro::Task<void> showStudioWindow(WindowControl *control)
{
    co_await control->show();
    co_await control->maximize();
    co_await control->focus();
}

// The studio's data folder, as the studio controller resolves it.
QString studioDataFolder()
{
    if (const std::optional<QString> configured = StudioConfig::env(QStringLiteral("TAMSU_DATA_DIR")))
        return *configured;
    return Folders::instance().applicationSupport().value_or(QDir::homePath()) +
           QStringLiteral("/TamsuStudio");
}

} // namespace

WindowOptions studioWindowOptions()
{
    WindowOptions options;
    options.size = QSize(1440, 900);
    options.center = true;
    options.minimumSize = QSize(900, 600);
    options.backgroundColor = QColor(0, 0, 0, 255);
    options.title = QStringLiteral("TAMSU Studio");
    return options;
}

QCoro::Task<void> prepareStudioWindow()
{
    WindowControl *control = &WindowControl::instance();
    co_await control->ensureInitialized();
    auto readyToShow =
        control->waitUntilReadyToShow(studioWindowOptions(), [control] { return showStudioWindow(control); });
    co_await readyToShow;
}

QColor TamsuStudioApp::seedColor()
{
    return Theme::seed;
}

TamsuStudioApp::TamsuStudioApp(QWidget *parent)
    : QWidget(parent)
    , m_pages(new PageStack(this))
    , m_home(nullptr)
{
    // The web views keep their data in the studio's data folder; the first screen may read
    // their cookies already.
    WebProfile::setDefaultStoragePath(studioDataFolder() + QStringLiteral("/WebEngine"));
    m_home = new SplashScreen;
    setWindowTitle(title());
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::apply(*app);
    // The frame shows the theme, not the black that the window was given before it.
    setPalette(QApplication::palette());
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    m_pages->push(m_home);
}

} // namespace tamsu
