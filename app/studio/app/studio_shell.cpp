#include "studio/app/studio_shell.h"

#include "studio/app/studio_controller.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/sidebar/sidebar_controls.h"
#include "studio/splash/splash_view.h"
#include "studio/web/auth_popup.h"
#include "studio/web/browser_panel.h"
#include "studio/web/download_saver.h"
#include "studio/web/main_webview.h"
#include "studio/web/popup_sinks.h"
#include "ui/back_action.h"
#include "ui/route.h"
#include "ui/snack_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tamsu {

namespace {

// Takes every pointer event over the studio while the page's images are gathered or the
// send-to-phone dialog is prepared, and shows the wait cursor.
class InputBlocker : public QWidget {
public:
    explicit InputBlocker(QWidget *parent)
        : QWidget(parent)
    {
        setCursor(Qt::WaitCursor);
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

// Makes a layer that is present and places it before it is shown (a layer shown at another
// place first could take a hover that belongs to another spot), and hides and removes a
// layer that is absent.
template <typename Make> void keepLayer(QPointer<QWidget> &layer, bool present, const QRect &place, Make make)
{
    if (present && !layer) {
        layer = make();
        layer->setGeometry(place);
        layer->show();
    } else if (present) {
        layer->setGeometry(place);
    } else if (layer) {
        layer->hide();
        layer->deleteLater();
        layer = nullptr;
    }
}

} // namespace

std::optional<QString> studioShortcutFor(int key, Qt::KeyboardModifiers modifiers, bool escapeAllowed)
{
    // "Command" is the key Qt reports as Control (Command on macOS); the Control key of a
    // Mac keyboard is Qt's Meta.
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    const bool control = modifiers.testFlag(Qt::MetaModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_Escape:
        return escapeAllowed ? std::optional<QString>(QStringLiteral("esc")) : std::nullopt;
    case Qt::Key_F5:
        return QStringLiteral("f5");
    case Qt::Key_F11:
        return QStringLiteral("f11");
    case Qt::Key_R:
        if (command && !control && !shift) {
            return QStringLiteral("f5");
        }
        return std::nullopt;
    case Qt::Key_H:
        if (command && shift) {
            return QStringLiteral("home");
        }
        return std::nullopt;
    case Qt::Key_F:
        if (command && control) {
            return QStringLiteral("f11");
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

StudioShell::StudioShell(StudioController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_controller.setPopupHandler([self = QPointer(this)](const PopupRequest &request) {
        if (self) {
            self->onPopup(request);
        }
    });
    // Keys reach the shell whatever has the focus; presses on the main page are watched here too.
    qApp->installEventFilter(this);
    connect(&m_controller, &StudioController::changed, this, &StudioShell::rebuild);
    connect(m_controller.downloads(), &DownloadSaver::failed, this, &StudioShell::showDownloadFailure);
    rebuild();
}

void StudioShell::showDownloadFailure(const QString &name, const QString &reason)
{
    SnackBar bar;
    bar.text = downloadFailureText(name, reason);
    bar.background = Theme::snackBarError;
    showSnackBar(this, bar);
}

StudioShell::~StudioShell()
{
    qApp->removeEventFilter(this);
    m_controller.setPopupHandler({});
}

QWidget *StudioShell::layer(const QString &key) const
{
    if (key == u"main") {
        return m_main;
    }
    if (key == u"sinks") {
        return m_sinks;
    }
    if (key == u"panel") {
        return m_panel;
    }
    if (key == u"send") {
        return m_send;
    }
    if (key == u"collecting") {
        return m_collecting;
    }
    if (key == u"splash") {
        return m_splash;
    }
    return nullptr;
}

QStringList StudioShell::layerKeys() const
{
    static const QStringList keys{QStringLiteral("main"),       QStringLiteral("sinks"),
                                  QStringLiteral("panel"),      QStringLiteral("send"),
                                  QStringLiteral("collecting"), QStringLiteral("splash")};
    // Children are kept in stacking order, bottom first.
    QStringList present;
    for (QObject *child : children()) {
        for (const QString &key : keys) {
            if (child == layer(key)) {
                present.append(key);
            }
        }
    }
    return present;
}

void StudioShell::rebuild()
{
    const double height = this->height();
    const double scale = m_controller.uiScale();
    const SidebarGeometry geometry{height, scale};
    const bool showSend = !m_controller.splashVisible() && m_controller.mainOnGemini() && geometry.fits();
    const QRect whole = rect();

    const int panelLeft = int(256 * scale);
    const QRect panelPlace(panelLeft, 0, std::max(0, whole.width() - panelLeft), whole.height());
    const QRect sendPlace = QRectF(16 * scale, geometry.top(), 172 * scale, 42 * scale).toRect();

    keepLayer(m_main, m_controller.ready(), whole, [this] { return new MainWebView(&m_controller, this); });
    keepLayer(m_sinks, m_controller.ready(), whole, [this] { return new PopupSinks(&m_controller, this); });
    keepLayer(m_panel, m_controller.panelCreated(), panelPlace,
              [this] { return new BrowserPanel(&m_controller, this); });
    keepLayer(m_send, showSend, sendPlace, [this, scale] {
        return new SendToPhoneButton(
            scale, [this] { openSendToPhone(this, m_controller); }, this);
    });
    keepLayer(m_collecting, m_controller.collectingImages() || m_controller.preparingSendToPhone(), whole,
              [this] { return new InputBlocker(this); });
    keepLayer(m_splash, m_controller.splashVisible(), whole,
              [this] { return new SplashView(m_controller.splashMessage(), this); });

    if (m_panel) {
        // A closed panel stays mounted, so its page survives, but it is neither painted
        // nor reachable, and a hidden page's timers and animations are throttled.
        m_panel->setVisible(m_controller.panelOpen());
    }
    if (auto *splash = qobject_cast<SplashView *>(m_splash.data())) {
        splash->setMessage(m_controller.splashMessage());
    }

    // Stack the layers present in their order, bottom first.
    for (QWidget *present : {m_main.data(), m_sinks.data(), m_panel.data(), m_send.data(),
                             m_collecting.data(), m_splash.data()}) {
        if (present) {
            present->raise();
        }
    }
}

void StudioShell::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void StudioShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void StudioShell::keyPressEvent(QKeyEvent *event)
{
    // The studio keeps its keys: what its pages leave of Escape and Alt+Left (the page closes
    // its own menus with Escape) does not become the application's back action.
    if (isBackKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool StudioShell::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return onKey(static_cast<const QKeyEvent &>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched->isWidgetType()) {
            onPointerDown(static_cast<QWidget *>(watched), static_cast<const QMouseEvent &>(*event));
        }
        return false;
    default:
        return false;
    }
}

bool StudioShell::onKey(const QKeyEvent &event)
{
    if (event.isAutoRepeat() || !m_controller.active()) {
        return false;
    }
    const bool escapeAllowed = m_controller.panelOpen() && isCurrentRoute();
    const std::optional<QString> name = studioShortcutFor(event.key(), event.modifiers(), escapeAllowed);
    if (!name) {
        return false;
    }
    m_controller.handleShortcut(*name, KeySource::native);
    return true;
}

void StudioShell::onPointerDown(QWidget *target, const QMouseEvent &event)
{
    if (!m_main || (target != m_main && !m_main->isAncestorOf(target))) {
        return;
    }
    // A plain assignment: the panel loses the keyboard focus without a notification.
    m_controller.setPanelFocused(false);
    const double x = mapFromGlobal(event.globalPosition()).x();
    if (m_controller.panelOpen() && x < 256 * m_controller.uiScale()) {
        m_controller.hidePanel();
    }
}

bool StudioShell::isCurrentRoute() const
{
    const Route *route = Route::of(this);
    return !route || route->isCurrent();
}

void StudioShell::onPopup(const PopupRequest &request)
{
    showAuthPopup(this, &m_controller, request.action);
}

} // namespace tamsu
