#include "generated_plugin_registrant.h"

#include "platform/desktop_window_control.h"

#include <QWidget>

namespace {

using tamsu::engine::PluginRegistrar;

// Binds window control to the window that holds the engine's view, for as long as the
// engine lives.
class WindowManagerPlugin : public tamsu::engine::Plugin {
public:
    explicit WindowManagerPlugin(QWidget *window)
        : m_control(window)
    {
        tamsu::WindowControl::setPlatformInstance(&m_control);
    }
    ~WindowManagerPlugin() override { tamsu::WindowControl::setPlatformInstance(nullptr); }

private:
    tamsu::DesktopWindowControl m_control;
};

void registerWindowManager(PluginRegistrar *registrar)
{
    if (QWidget *view = registrar->view())
        registrar->addPlugin(std::make_unique<WindowManagerPlugin>(view->window()));
}

} // namespace

void RegisterGeneratedPlugins(tamsu::engine::PluginRegistry *registry)
{
    // Most services run inside the application library on Qt itself (file dialogs, the web
    // engine, QSettings, the Secret Service, QStandardPaths, QDesktopServices, screens), so
    // their host half is the registration alone. Device information, code scanning and
    // crash reporting have no caller in the application and are registered for
    // completeness only.
    registry->registrarForPlugin(QStringLiteral("DeviceInfo"));
    registry->registrarForPlugin(QStringLiteral("FilePicker"));
    registry->registrarForPlugin(QStringLiteral("FileSelector"));
    registry->registrarForPlugin(QStringLiteral("WebView"));
    registry->registrarForPlugin(QStringLiteral("SecureStorage"));
    registry->registrarForPlugin(QStringLiteral("PhotoLibrary"));
    registry->registrarForPlugin(QStringLiteral("CodeScanner"));
    registry->registrarForPlugin(QStringLiteral("PackageInfo"));
    registry->registrarForPlugin(QStringLiteral("Folders"));
    registry->registrarForPlugin(QStringLiteral("ScreenInfo"));
    registry->registrarForPlugin(QStringLiteral("CrashReporting"));
    registry->registrarForPlugin(QStringLiteral("ShareSheet"));
    registry->registrarForPlugin(QStringLiteral("Preferences"));
    registry->registrarForPlugin(QStringLiteral("UrlOpener"));
    registerWindowManager(registry->registrarForPlugin(QStringLiteral("WindowManager")));
}
