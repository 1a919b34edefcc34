/*
 * Builds the home screen around a HomeController. The page is a two-page stack, the home content
 * followed by a placeholder for the studio, held in a navigation frame with the bottom navigation
 * under it. changed() calls refresh(), which builds the studio surface the first time the studio
 * is started and then keeps the stack, the frame and the navigation in line with the controller's
 * page. The controller's other signals bring up the loading notice, the expired dialog or the
 * sign-in screen. Taps from the content and the navigation go back to the controller or push pages
 * on the enclosing PageStack.
 */
#include "screens/home/home_screen.h"

#include "platform/web/web_engine_warm_up.h"
#include "platform/web/web_profile.h"
#include "screens/account_drawer/account_drawer.h"
#include "screens/home/app_nav_tabs.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/in_app_browser/in_app_webview_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "services/api_service.h"
#include "studio/app/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "ui/alert_dialog.h"
#include "ui/app_colors.h"
#include "ui/back_guard.h"
#include "ui/end_drawer.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "ui/svg_icon.h"
#include "ui/theme.h"
#include "widgets/app_bottom_nav.h"
#include "widgets/app_nav_frame.h"
#include "widgets/mounted.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tamsu {

namespace {

// The background behind the expired dialog's shield icon.
const QColor kPaleRed = QColor::fromRgba(0xFFFEE2E2);
// The web engine gets ready for Start once the home screen is on screen and has settled.
constexpr std::chrono::milliseconds kWarmUpDelay{500};

} // namespace

HomeScreen::HomeScreen(const QString &name, QWidget *parent)
    : HomeScreen(name, AccountScreenTiming{}, nullptr, parent)
{
}

// Without a cookie source, the controller reads the web profile's shared store. The controller is
// parented to the screen and is destroyed with it.
HomeScreen::HomeScreen(const QString &name, const AccountScreenTiming &timing, const CookieSource *cookies,
                       QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_timing(timing)
    , m_controller(
          new HomeController(name, timing.clockOrSystem(), cookies ? *cookies : WebProfile::cookies(), this))
    , m_pages(new QStackedWidget)
    , m_content(new HomeContent(*m_controller))
    , m_navigation(new AppBottomNav(AppNavTab::home))
    , m_frame(new AppNavFrame(m_navigation, m_pages))
    , m_drawer(new EndDrawer(this, [this] { return m_drawerPanel.data(); }))
{
    setObjectName(QStringLiteral("homeScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    openChosenTabs(m_navigation);
    m_pages->addWidget(m_content);
    // The studio's page stays an empty box until the studio is first started.
    m_pages->addWidget(new QWidget);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_frame, 1);
    layout->addWidget(m_navigation);

    // Create and the content's Start both call openWebView, so both go through the same session
    // check and loading notice.
    m_navigation->setOnCreate([this] { m_controller->openWebView(); });

    connect(m_controller, &HomeController::changed, this, &HomeScreen::refresh);
    connect(m_controller, &HomeController::loadingNotice, this, &HomeScreen::showLoadingNotice);
    connect(m_controller, &HomeController::sessionExpired, this,
            [this](const QString &message) { showSessionExpiredAndLogout(message); });
    connect(m_controller, &HomeController::signedOut, this, &HomeScreen::openSignIn);
    connect(m_content, &HomeContent::startRequested, this, [this] { m_controller->openWebView(); });
    connect(m_content, &HomeContent::googleRequested, this, [this] { openGoogleLoginWebView(); });
    connect(m_content, &HomeContent::bellRequested, this, &HomeScreen::openNotifications);
    connect(m_content, &HomeContent::avatarRequested, this, &HomeScreen::openAccountDrawer);
    // Each return to the active state triggers a session check and a Google cookie check.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_controller->applicationResumed();
    });
    // A back request while the studio shows returns to the home content instead of leaving.
    new BackGuard(
        this, [this] { return m_controller->tabIndex() == HomeController::homePage; },
        [this] { m_controller->backToHome(); });

    // Every connection is made before start(), so the changed() that checkGoogleLoginStatus emits
    // inside start() already reaches refresh.
    refresh();
    m_controller->start();
}

HomeScreen::~HomeScreen() = default;

StudioSurface *HomeScreen::studioSurface() const
{
    return m_surface;
}

int HomeScreen::shownPage() const
{
    return m_pages->currentIndex();
}

void HomeScreen::refresh()
{
    const bool studioShown = m_controller->tabIndex() == HomeController::studioPage;
    // The surface is built once, with studioShown as its first active state. Inserting it at
    // studioPage pushes the placeholder from index 1 to 2; the placeholder is then removed and
    // deleted, which leaves the surface at index 1.
    if (m_controller->studioStarted() && !m_surface) {
        m_surface = new StudioSurface(
            m_controller->studioUrl(), studioShown, [] { return ApiService::getToken(); },
            m_timing.clockOrSystem());
        QWidget *placeholder = m_pages->widget(HomeController::studioPage);
        m_pages->insertWidget(HomeController::studioPage, m_surface);
        m_pages->removeWidget(placeholder);
        delete placeholder;
    } else if (m_surface) {
        m_surface->setActive(studioShown);
        m_surface->setUrl(m_controller->studioUrl());
    }
    // tabIndex is 0 or 1, which matches the order the pages were added in.
    m_pages->setCurrentIndex(m_controller->tabIndex());
    m_frame->setCompact(studioShown);
    m_navigation->setCreateEnabled(m_controller->createEnabled());
    // Home in the navigation acts only while the studio shows; otherwise it gets an empty Action.
    m_navigation->setOnHome(studioShown ? AppBottomNav::Action([this] { m_controller->backToHome(); })
                                        : AppBottomNav::Action());
}

void HomeScreen::showLoadingNotice()
{
    // Nothing shows when the screen is not mounted.
    if (!isMounted(this))
        return;
    SnackBar snackBar;
    snackBar.text = QStringLiteral("Loading, please wait...");
    snackBar.background = Theme::snackBarWarning;
    snackBar.duration = std::chrono::milliseconds(2000);
    showSnackBar(this, snackBar);
}

QCoro::Task<> HomeScreen::showSessionExpiredAndLogout(QString message)
{
    PageStack *stack = PageStack::of(this);
    // With no page stack, or an unmounted screen, no dialog shows; the controller's flag is
    // already set, so no later dialog follows either.
    if (!stack || !isMounted(this))
        co_return;
    Alert alert;
    alert.icon = QIcon(svgIcon(QStringLiteral(":/assets/icons/shield.svg"), 24, AppColors::danger));
    alert.iconBackground = kPaleRed;
    alert.title = QStringLiteral("Session Expired");
    alert.message = message;
    alert.actions = {AlertAction{QStringLiteral("OK"), true, AppColors::ink}};
    DialogOptions options;
    // The barrier cannot dismiss the dialog, so closing it always goes through OK and then
    // forceLogout.
    options.barrierDismissible = false;
    QPointer self(this);
    Route *route = AlertDialog::open(stack, alert, options);
    auto closed = route->result();
    co_await closed;
    // If the screen was destroyed while the dialog was open, the controller went with it and no
    // sign-out runs.
    if (!self)
        co_return;
    auto logout = self->m_controller->forceLogout();
    co_await logout;
}

void HomeScreen::openSignIn()
{
    if (!isMounted(this))
        return;
    if (PageStack *stack = PageStack::of(this))
        stack->replaceAll(new SignInScreen(false, m_timing),
                          PageTransition::fadeEaseInOut(std::chrono::milliseconds(250)));
}

QCoro::Task<> HomeScreen::openGoogleLoginWebView()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    QPointer self(this);
    // The screen may call onClose after this wait has ended; the route is shared with it.
    auto route = std::make_shared<QPointer<Route>>();
    // The home screen shows the download queue's completion snack bar.
    QWidget *screen = new InAppWebViewScreen(
        m_controller->googleButtonAddress(),
        [stack = QPointer(stack), route] {
            // Closes the browser only if the stack still exists, the route has been pushed and is
            // still alive, and the stack has a page to go back to; before the push the shared
            // pointer is still null.
            if (stack && *route && stack->canPop())
                (*route)->close();
        },
        true);
    *route = stack->push(screen, PageTransition::platformDefault());
    auto closed = (*route)->result();
    // Once the browser closes, the cookies are read again, so a finished Google sign-in hides the
    // Google button.
    co_await closed;
    if (self)
        self->m_controller->checkGoogleLoginStatus();
}

void HomeScreen::openNotifications()
{
    // When there is no stack, the screen made here is deleted instead of pushed.
    QWidget *screen = new NotificationsScreen;
    if (PageStack *stack = PageStack::of(this))
        stack->push(screen, PageTransition::platformDefault());
    else
        delete screen;
}

void HomeScreen::openAccountDrawer()
{
    // Each open builds a fresh AccountDrawer. The QPointer is null if the old panel is already
    // gone, and deleting null does nothing.
    delete m_drawerPanel;
    m_drawerPanel = new AccountDrawer(m_name);
    m_drawer->open();
}

void HomeScreen::paintEvent(QPaintEvent *)
{
    // The whole rect is filled on each paint, as the widget is marked WA_OpaquePaintEvent.
    QPainter(this).fillRect(rect(), AppColors::pageBackground);
    // A paint during the transition that brings the screen in does not count: the screen is
    // not settled yet.
    const PageStack *stack = PageStack::of(this);
    // A screen with no stack counts as settled; every settled paint calls startAfter.
    if (!stack || !stack->isAnimating())
        WebEngineWarmUp::startAfter(kWarmUpDelay);
}

} // namespace tamsu
