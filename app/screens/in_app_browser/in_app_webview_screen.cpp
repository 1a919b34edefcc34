/*
 * Builds the full-screen browser: a white widget holding a top bar with a close control, and a
 * page area with the web view and the layers over it. An InAppWebViewState holds the page logic
 * and receives the web view's callbacks. Each of its changed signals runs rebuild, which turns the
 * state into an InAppLayersView for InAppWebViewLayers to apply. Retry and Go Back from the
 * layers, the close control and the state's back-to-home request all end in handleBackToHome.
 * Windows that the page opens are shown as PopupWindow dialogs on the nearest page stack.
 */
#include "screens/in_app_browser/in_app_webview_screen.h"

#include "platform/debug_log.h"
#include "platform/share_sheet.h"
#include "platform/web/web_engine_layer.h"
#include "screens/in_app_browser/in_app_webview_layers.h"
#include "screens/in_app_browser/in_app_webview_state.h"
#include "screens/library/library_icons.h"
#include "ui/app_colors.h"
#include "ui/back_action.h"
#include "ui/back_guard.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "utils/clock.h"
#include "widgets/mounted.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tamsu {

namespace {

// Gap in pixels kept between a popup dialog and each edge of the area it is shown in.
constexpr int kPopupEdge = 16;
// A popup is at most this share of the full screen height; the size function in showNewWindow
// applies it.
constexpr double kPopupHeightShare = 0.8;

// An already finished task, for a create-window callback that must answer once the screen is gone.
QCoro::Task<bool> answered(bool value)
{
    co_return value;
}

// The snack bars' marks: a check mark in a circle, or an exclamation mark in a circle.
QIcon snackIcon(bool success)
{
    // Drawn in white on a transparent 48 by 48 pixmap, so the mark reads on both the success and
    // the error background of the snack bar.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawEllipse(QRectF(6, 6, 36, 36));
    if (success) {
        painter.drawPolyline(QPolygonF({QPointF(15, 25), QPointF(21, 31), QPointF(33, 18)}));
    } else {
        painter.drawLine(QPointF(24, 14), QPointF(24, 27));
        painter.drawPoint(QPointF(24, 34));
    }
    return QIcon(pixmap);
}

// The popup's close button: a cross on a light circle.
class RoundCloseButton : public QAbstractButton {
public:
    explicit RoundCloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("in-app-popup-close"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF1, 0xF3, 0xF6, 235));
        // The circle is inset by one pixel so its antialiased edge is not clipped at the widget's
        // border; the cross spans 12 pixels through the centre.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(QPen(AppColors::ink, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = QRectF(rect()).center();
        painter.drawLine(centre + QPointF(-6, -6), centre + QPointF(6, 6));
        painter.drawLine(centre + QPointF(-6, 6), centre + QPointF(6, -6));
    }
};

// The bar above the page: white, with a rule along its bottom.
class TopBar : public QWidget {
public:
    static constexpr int barHeight = 49;

    explicit TopBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("in-app-top-bar"));
        setFixedHeight(barHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // The rule is the bottom row of pixels, inside the fixed 49-pixel height.
        painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border);
    }
};

// A window that the page opened: a plain web view that adopts it, with a close button. It
// runs none of the screen's page scripts and handles no downloads, shares or sign-in.
class PopupWindow : public QWidget {
public:
    explicit PopupWindow(int windowId)
    {
        setObjectName(QStringLiteral("in-app-popup"));
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);

        WebViewOptions options;
        options.settings.scriptsEnabled = true;
        // The popup takes only the user agent from the main page's settings, so the site sees the
        // same browser string.
        options.settings.userAgent = InAppWebViewState::webViewSettings().userAgent;
        // The window id lets the engine give this view the window that the page asked for, instead
        // of loading an address.
        options.windowId = windowId;
        QPointer<PopupWindow> self(this);
        WebViewCallbacks callbacks;
        // Held through a QPointer: a close request from the page after the popup is gone does
        // nothing.
        callbacks.onCloseWindow = [self] {
            if (self)
                self->close();
        };
        m_webView = webEngineLayer().createWebView(std::move(options), std::move(callbacks), this);
        takeBackKeys(m_webView);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_webView);

        m_close = new RoundCloseButton(this);
        connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    }

    // The close button and the page's own close request may both come; the first closes.
    void close()
    {
        if (m_closed)
            return;
        // Set before closing, so a second request that comes while the route closes is ignored.
        m_closed = true;
        if (Route *route = Route::of(this))
            route->close();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The close button is outside the layout, so on each resize it is placed by hand 8 pixels
        // from the top-right corner and raised above the web view.
        m_close->move(width() - 8 - m_close->width(), 8);
        m_close->raise();
    }

private:
    QWidget *m_webView;
    RoundCloseButton *m_close;
    bool m_closed = false;
};

} // namespace

InAppWebViewScreen::InAppWebViewScreen(QString url, std::function<void()> onClose, bool showDownloadSnack,
                                       QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_onClose(std::move(onClose))
    , m_showDownloadSnack(showDownloadSnack)
{
    setObjectName(QStringLiteral("in-app-webview-screen"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    QPointer<InAppWebViewScreen> self(this);
    // The share sheet is shown over this screen; the QPointer gives a late call null rather than a
    // dangling pointer.
    auto shareSheet = [self](ShareRequest request) -> QCoro::Task<ShareResult> {
        return ShareSheet::share(self, std::move(request));
    };
    // The state gets the address, whether a close callback was given (closing after a sign-in is
    // only done with one), and whether saved downloads show a snack bar.
    m_state = new InAppWebViewState({QUrl(m_url), bool(m_onClose), m_showDownloadSnack}, shareSheet,
                                    Clock::system(), this);

    WebViewOptions options;
    options.settings = InAppWebViewState::webViewSettings();
    options.userScripts = InAppWebViewState::userScripts();
    options.initialUrl = QUrl(m_url);
    WebViewCallbacks callbacks = m_state->callbacks();
    // Added on top of the state's callbacks, since only the screen can show a dialog.
    callbacks.onCreateWindow = [self](CreateWindowRequest request) -> QCoro::Task<bool> {
        if (!self)
            return answered(false);
        return self->showNewWindow(std::move(request));
    };
    // The page's area: the web view with the layers over it, below the top bar, so that the
    // bar's close control stays reachable whatever a layer covers.
    auto *pageArea = new QWidget(this);
    m_webView = webEngineLayer().createWebView(std::move(options), std::move(callbacks), pageArea);
    takeBackKeys(m_webView);
    auto *pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_webView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(pageArea, 1);

    m_layers = new InAppWebViewLayers(pageArea);
    // Retry goes to the state's network recovery; Go Back leaves the screen as the close control
    // does.
    connect(m_layers, &InAppWebViewLayers::retryRequested, m_state, &InAppWebViewState::retry);
    connect(m_layers, &InAppWebViewLayers::goBackRequested, this, &InAppWebViewScreen::handleBackToHome);
    connect(m_state, &InAppWebViewState::changed, this, &InAppWebViewScreen::rebuild);
    connect(m_state, &InAppWebViewState::backToHomeRequested, this, [this] {
        // Only acted on while the screen is still mounted, since the sign-in path emits this
        // request after a delay.
        if (isMounted(this))
            handleBackToHome();
    });
    connect(m_state, &InAppWebViewState::snackRequested, this, &InAppWebViewScreen::showSnack);

    // The system back action never pops the screen: it goes back in the page first.
    new BackGuard(
        this, [] { return false; }, [this] { m_state->handleBack(); });

    // Applied once before start, so the layers show the initial loading state before the web view
    // reports anything.
    rebuild();
    m_state->start();
}

InAppWebViewScreen::~InAppWebViewScreen() = default;

QWidget *InAppWebViewScreen::buildTopBar()
{
    auto *bar = new TopBar(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 8, 3);
    m_closeButton = libraryIconButton(LibraryIcon::close, AppColors::ink, QStringLiteral("Close"), bar);
    m_closeButton->setObjectName(QStringLiteral("in-app-close"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    connect(m_closeButton, &QAbstractButton::clicked, this, &InAppWebViewScreen::handleBackToHome);
    row->addWidget(m_closeButton);
    row->addStretch(1);
    return bar;
}

void InAppWebViewScreen::rebuild()
{
    const InAppWebViewState &s = *m_state;
    const InAppShareBridge &share = *s.share();
    // The aggregate is filled by position, so this order must follow InAppLayersView's
    // declaration; the two share fields come from the share bridge, the rest from the state.
    m_layers->apply(InAppLayersView{s.isConnecting(), s.retryCount(), s.isLoading(), s.progress(),
                                    s.isDownloading(), s.downloadLabel(), share.isSharing(),
                                    share.shareStatus(), s.hasError()});
}

void InAppWebViewScreen::handleBackToHome()
{
    // A given close callback takes precedence over popping the route, so the owner decides how the
    // screen leaves.
    if (m_onClose) {
        m_onClose();
        return;
    }
    if (Route *route = Route::of(this))
        route->close();
}

void InAppWebViewScreen::showSnack(const InAppSnack &snack)
{
    // Snacks from downloads or shares that finish after the screen is no longer mounted are
    // dropped.
    if (!isMounted(this))
        return;
    SnackBar bar;
    bar.text = snack.text;
    bar.background = snack.success ? AppColors::success : Theme::snackBarError;
    bar.icon = snackIcon(snack.success);
    bar.duration = snack.duration;
    showSnackBar(this, bar);
}

QCoro::Task<bool> InAppWebViewScreen::showNewWindow(CreateWindowRequest request)
{
    debugPrint(QStringLiteral("onCreateWindow calling for ") +
               (request.url ? request.url->toString() : QString()));
    PageStack *stack = PageStack::of(this);
    // Without a page stack there is nowhere to show the popup, so the request is answered false.
    if (!stack)
        co_return false;
    DialogOptions options;
    options.barrierDismissible = true;
    options.insets = QMargins(kPopupEdge, kPopupEdge, kPopupEdge, kPopupEdge);
    // Adds the two insets back to the area's height to get the screen height: an area of 600 by
    // 968 gives 1000, whose 80 percent is 800, so the popup is 600 by 800; a shorter area is
    // filled to its height.
    options.size = [](const QSize &area) {
        const int screenHeight = area.height() + 2 * kPopupEdge;
        return QSize(area.width(), std::min(area.height(), int(screenHeight * kPopupHeightShare)));
    };
    // Not awaited: the window is handled as soon as the dialog shows it.
    stack->showDialog(new PopupWindow(request.windowId), options);
    co_return true;
}

} // namespace tamsu
