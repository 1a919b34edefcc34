/*
 * Shows a window that a page opened for signing in as a modal card on the outermost page stack.
 * AuthPopup stacks a Header (title and CloseButton) over an engine web view that adopts the page's
 * window by its id, plus a notice that stands in while the view is hidden. The web view's
 * callbacks hold QPointers to the popup and the controller, so a callback that arrives after
 * either is gone does nothing. showAuthPopup sizes the dialog through authPopupSize and completes
 * with the route's result, and AuthPopup::close takes that route off the stack at most once.
 */
#include "studio/web/auth_popup.h"

#include "platform/web/web_engine_layer.h"
#include "studio/app/studio_controller.h"
#include "studio/web/download_saver.h"
#include "studio/web/web_settings.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/tooltip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamsu {

namespace {

const QColor kInk(0xFF111827);
const QColor kRule(0xFFE2E8F0);
const QColor kHeaderBackground(0xFFF8FAFC);
const QString kDefaultTitle = QStringLiteral("Sign in");
constexpr int kHeaderHeight = 44;
constexpr int kEdge = 16;
constexpr int kRadius = 10;

// Wraps a plain bool as an already finished task, the form that onCreateWindow's callback must
// return.
QCoro::Task<bool> handled(bool value)
{
    co_return value;
}

// The header's close button: a close mark of size 20.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("auth-popup-close"));
        setCursor(Qt::PointingHandCursor);
        // A square as tall as the header, so the cross sits centred in the header's full height.
        setFixedSize(kHeaderHeight, kHeaderHeight);
        Tooltip::install(this, QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The close icon at size 20: a cross spanning 14/24 of the icon's box, centred.
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        // Worked: half = 20 × 7 / 24 ≈ 5.83, so each diagonal spans about 11.7 px, which is 14/24
        // of a 20 px icon, centred in the 44 px button.
        const double half = 20 * 7.0 / 24.0;
        painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
        painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
    }
};

// The header bar: the page's title and the close button, over a rule.
class Header : public QWidget {
public:
    explicit Header(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kHeaderHeight);
        QFont titleFont = font();
        // Converts pixels to points: at 96 dpi, 14 × 72 / 96 = 10.5 pt, so the title is 14 logical
        // pixels tall at any dpi.
        titleFont.setPointSizeF(14 * 72.0 / logicalDpiY());
        titleFont.setWeight(QFont::DemiBold);
        setFont(titleFont);
        close = new CloseButton(this);
        auto *row = new QHBoxLayout(this);
        // The bottom margin of 1 keeps the close button off the one-pixel rule that paintEvent
        // draws along the bottom edge.
        row->setContentsMargins(16, 0, 4, 1);
        row->addStretch(1);
        row->addWidget(close);
    }

    void setTitle(const QString &title)
    {
        m_title = title;
        update();
    }

    CloseButton *close;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kHeaderBackground);
        painter.fillRect(QRect(0, height() - 1, width(), 1), kRule);
        // The title runs from x = 16 to the close button's left edge, above the rule. The max with
        // 0 keeps the width from going negative when the header is very narrow.
        const QRect text(16, 0, std::max(0, close->x() - 16), height() - 1);
        painter.setPen(kInk);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_title, Qt::ElideRight, text.width()));
    }

private:
    QString m_title;
};

// The dialog's content: a white card with rounded corners holding the header and the
// web view that adopted the page's window.
class AuthPopup : public QWidget {
public:
    AuthPopup(StudioController *controller, const CreateWindowRequest &action)
    {
        setObjectName(QStringLiteral("auth-popup"));
        setAutoFillBackground(true);
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);

        m_header = new Header(this);
        // The title shows "Sign in" until the page reports one.
        setTitle(kDefaultTitle);
        // Calls AuthPopup's own close, which hides QWidget::close, so the dialog leaves through
        // its route and the once-only guard.
        connect(m_header->close, &QAbstractButton::clicked, this, [this] { close(); });

        WebViewOptions options;
        options.settings = studioWebSettings();
        // The window id makes the view attach to the window the page opened instead of loading an
        // address of its own.
        options.windowId = action.windowId;

        // Guarded pointers: each one reads as null once its object is destroyed, so a late engine
        // callback is ignored.
        QPointer<AuthPopup> self(this);
        QPointer<StudioController> c(controller);
        WebViewCallbacks callbacks;
        callbacks.onTitleChanged = [self](const QString &title) {
            if (!self)
                return;
            const QString trimmed = title.trimmed();
            // A blank or whitespace-only title falls back to "Sign in".
            self->setTitle(trimmed.isEmpty() ? kDefaultTitle : trimmed);
        };
        callbacks.onCloseWindow = [self] {
            if (self)
                self->close();
        };
        // A further window opened from inside the popup is always handed to the controller to
        // sink. Only an http or https address is then loaded into this popup's own view; any other
        // scheme, or no address, loads nothing. The callback always reports the request as
        // handled.
        callbacks.onCreateWindow = [self, c](CreateWindowRequest request) {
            if (c)
                c->sinkWindow(request.windowId);
            const QString scheme = request.url ? request.url->scheme().toLower() : QString();
            if (self && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                webEngineLayer().controllerOf(self->m_webView)->loadUrl(*request.url);
            return handled(true);
        };
        callbacks.onDownload = [c](WebDownload *download) {
            if (c)
                c->downloads()->fromDownload(download);
        };
        m_webView = webEngineLayer().createWebView(std::move(options), std::move(callbacks), this);

        m_blank = buildBlankNotice();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_header);
        column->addWidget(m_webView, 1);
        column->addWidget(m_blank, 1);
        // The web engine cannot draw a window whose page its opener wrote: the view stays
        // hidden until a page of its own comes, and the notice takes its place meanwhile.
        m_blank->setVisible(m_webView->isHidden());
        // Watches the view's show and hide events so the notice can follow them.
        m_webView->installEventFilter(this);
    }

    // The title is the popup's window title too, which is how tests and accessibility read it.
    void setTitle(const QString &title)
    {
        m_header->setTitle(title);
        setWindowTitle(title);
    }

    // The close button and the page's own close request may both come; whichever is first
    // closes the dialog, and the other must not take a second route off the stack.
    void close()
    {
        // Both the header's close button and the page's own close request lead here; this guard
        // turns the second call into a no-op.
        if (m_closed)
            return;
        m_closed = true;
        // When the popup is on no route, nothing closes, but m_closed stays set, so later calls
        // are ignored as well.
        if (Route *route = Route::of(this))
            route->close();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ShowToParent and HideToParent arrive whenever the view itself is shown or hidden.
        if (watched == m_webView &&
            (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
            m_blank->setVisible(m_webView->isHidden());
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        // The mask depends on the size, so it is rebuilt on every resize. Outside the rounded card
        // nothing is drawn and no mouse input is received.
        setMask(QRegion(card.toFillPolygon().toPolygon()));
    }

private:
    // What shows while the page cannot be drawn: why, and a way out.
    QWidget *buildBlankNotice()
    {
        auto *notice = new QWidget(this);
        notice->setObjectName(QStringLiteral("auth-popup-blank"));
        auto *column = new QVBoxLayout(notice);
        column->setContentsMargins(32, 32, 32, 32);
        column->setSpacing(16);
        column->addStretch(1);
        auto *text = new QLabel(
            QStringLiteral("This window can't be shown here. Close it to go back to the studio."), notice);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        QPalette ink = text->palette();
        ink.setColor(QPalette::WindowText, kInk);
        text->setPalette(ink);
        column->addWidget(text);
        auto *close = new QPushButton(QStringLiteral("Close"), notice);
        close->setObjectName(QStringLiteral("auth-popup-blank-close"));
        close->setCursor(Qt::PointingHandCursor);
        // Written as this->close() because the local button named close hides the method.
        connect(close, &QPushButton::clicked, this, [this] { this->close(); });
        column->addWidget(close, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return notice;
    }

    Header *m_header;
    QWidget *m_webView;
    QWidget *m_blank;
    bool m_closed = false;
};

// The application's top-level page stack: the outermost one that holds the widget.
PageStack *topLevelStack(QWidget *context)
{
    // Walks outward: start with the stack that holds the widget, then repeatedly take the stack
    // that holds the current stack's parent, keeping the last one found. Returns null when the
    // widget is in no stack.
    PageStack *found = nullptr;
    for (PageStack *stack = PageStack::of(context); stack;
         stack = stack->parentWidget() ? PageStack::of(stack->parentWidget()) : nullptr)
        found = stack;
    return found;
}

} // namespace

QSize authPopupSize(const QSize &window, const QSize &requested)
{
    // Worked: window 800×600 with no request (-1,-1) gives maxima 768×568 and wanted 520×680, so
    // the result is 520×568. For a window of 150×150, 150 − 32 = 118 is raised to the 200 floor,
    // giving 200×200.
    const int maxWidth = std::max(window.width() - 2 * kEdge, 200);
    const int maxHeight = std::max(window.height() - 2 * kEdge, 200);
    const int wantedWidth = requested.width() >= 0 ? requested.width() : 520;
    const int wantedHeight = requested.height() >= 0 ? requested.height() : 680;
    return {std::min(std::max(wantedWidth, 420), maxWidth), std::min(std::max(wantedHeight, 560), maxHeight)};
}

QCoro::Task<QVariant> showAuthPopup(QWidget *context, StudioController *controller,
                                    CreateWindowRequest request)
{
    PageStack *stack = topLevelStack(context);
    if (!stack)
        co_return QVariant();
    DialogOptions options;
    options.barrierColor = QColor(0, 0, 0, 138);
    // A click on the barrier leaves the dialog open, so only the close paths can end it.
    options.barrierDismissible = false;
    options.insets = QMargins(kEdge, kEdge, kEdge, kEdge);
    const QSize requested = request.requestedSize;
    options.size = [requested](const QSize &area) {
        // The stack passes the area inside its insets, so 2 × 16 is added back to give
        // authPopupSize the full window. Worked: area 768×568 becomes window 800×600, and the
        // 520×568 result fits the area exactly.
        return authPopupSize(area + QSize(2 * kEdge, 2 * kEdge), requested);
    };
    // The popup is created without a parent and passed straight to the stack's dialog.
    Route *route = stack->showDialog(new AuthPopup(controller, request), options);
    // Completes with the route's result once the dialog closes; with no stack found, it completes
    // at once with a null QVariant.
    co_return co_await route->result();
}

} // namespace tamsu
