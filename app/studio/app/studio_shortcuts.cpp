/*
 * Turns shortcut names from page scripts and the native menu into studio actions. handle drops
 * names outside a fixed table and any repeat of a name within kQuiet of its last accepted report,
 * then records whether the panel had the focus and queues run on the event loop. run checks that
 * the studio is active (F11 excepted) and acts on the panel or on the Actions callbacks.
 * installNativeMenu sends the menu's Reload and Home back through handle, so they are debounced
 * like keys.
 */
#include "studio/app/studio_shortcuts.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "platform/window_control.h"
#include "studio/app/studio_side_panel.h"

#include <QMetaObject>
#include <QPointer>
#include <QStringList>

namespace tamsu {

namespace {

const QString kNativeChannel = QStringLiteral("tamsu/native");

} // namespace

StudioShortcuts::StudioShortcuts(Clock &clock, StudioSidePanel &panel, Actions actions, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_panel(panel)
    , m_actions(std::move(actions))
{
}

StudioShortcuts::~StudioShortcuts() = default;

void StudioShortcuts::handle(const QString &name)
{
    // Only the key table's names do anything; the debounce remembers no other name a page
    // makes up, so it stays as small as the table.
    static const QStringList s_keyTable{QStringLiteral("esc"), QStringLiteral("f5"), QStringLiteral("home"),
                                        QStringLiteral("f11")};
    if (!s_keyTable.contains(name))
        return;
    // Worked example with kQuiet at 250000 µs: "f5" accepted at 1000000 µs, again at 1200000 µs is
    // 200000 apart and dropped; a dropped report does not update m_lastAt, so one at 1300000 µs
    // passes.
    const std::chrono::microseconds now = m_clock.now();
    const auto last = m_lastAt.constFind(name);
    if (last != m_lastAt.cend() && now - *last < kQuiet)
        return;
    m_lastAt.insert(name, now);
    // Focus is read now rather than in run, because run executes later from the queue and the
    // focus may have moved by then.
    const bool panelHadFocus = m_panel.focused();
    QMetaObject::invokeMethod(
        this, [this, name, panelHadFocus] { run(name, panelHadFocus); }, Qt::QueuedConnection);
}

void StudioShortcuts::run(const QString &name, bool panelHadFocus)
{
    // A name dropped here has still reset its debounce time in handle.
    if (!m_actions.active() && name != QLatin1String("f11"))
        return;
    if (name == QLatin1String("esc")) {
        if (m_panel.isOpen())
            m_panel.hide();
    } else if (name == QLatin1String("f5")) {
        // The panel reloads only if it was open and had the focus when the key came; every other
        // F5 reloads the main page.
        if (m_panel.isOpen() && panelHadFocus)
            m_panel.reload();
        else
            m_actions.reloadMain();
    } else if (name == QLatin1String("home")) {
        m_actions.goHome();
    } else if (name == QLatin1String("f11")) {
        toggleFullScreen();
    }
}

QCoro::Task<void> StudioShortcuts::toggleFullScreen()
{
    try {
        WindowControl &window = WindowControl::instance();
        // Two round trips: the current state is read, then its opposite is set.
        const bool fullScreen = co_await window.isFullScreen();
        co_await window.setFullScreen(!fullScreen);
    } catch (...) {
        // The window keeps its state.
    }
}

void StudioShortcuts::installNativeMenu()
{
    // With no app messenger there is no native side to ask, so no menu is installed.
    engine::BinaryMessenger *messenger = engine::appMessenger();
    if (!messenger)
        return;
    engine::MethodChannel channel(kNativeChannel, messenger);
    // The handler can be called after this object is gone; the QPointer then turns the call into a
    // plain reply.
    QPointer self(this);
    channel.setMethodCallHandler([self](const engine::MethodCall &call, engine::MethodChannel::Reply reply) {
        if (self) {
            if (call.method == QLatin1String("menuReload"))
                self->handle(QStringLiteral("f5"));
            else if (call.method == QLatin1String("menuHome"))
                self->handle(QStringLiteral("home"));
        }
        // Every call gets a success reply, whatever its method and whether or not the shortcuts
        // still exist.
        reply(engine::MethodResponse::success());
    });
    channel.invokeMethodAndForget(QStringLiteral("installStudioMenu"));
}

} // namespace tamsu
