/*
 * Builds the studio's side panel: a PanelToolbar above a web view made by the engine layer.
 * Toolbar buttons call the controller's panel methods, and the toolbar redraws from the controller
 * on each changed signal: whether Back shows, and the title. The web view's callbacks report
 * creation, title, load, history, new windows, downloads and renderer loss to the controller
 * through a QPointer, so they do nothing once it is gone. An application-wide event filter turns
 * presses anywhere inside the panel into panel focus, and the destructor removes that filter.
 */
#include "studio/web/browser_panel.h"

#include "platform/web/web_engine_layer.h"
#include "studio/app/studio_controller.h"
#include "studio/web/download_saver.h"
#include "studio/web/web_settings.h"
#include "ui/tooltip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tamsu {

namespace {

const QColor kInk(0xFF111827);
const QColor kRule(0xFFE2E8F0);
const QColor kToolbarBackground(0xFFF8FAFC);
const QColor kHoverBackground(0xFFF1F5F9);

// A font of `pixels` logical pixels.
QFont fontOf(const QWidget *widget, double pixels, int weight)
{
    QFont font = widget->font();
    // Pixels to points at the widget's dpi; for example, 40/3 px at 96 dpi is 10 pt.
    font.setPointSizeF(pixels * 72.0 / widget->logicalDpiY());
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A toolbar button: a white rounded box with a bold label, tinted while the mouse is
// over it, with a tooltip after the mouse rested 500 ms.
class ToolbarButton : public QAbstractButton {
public:
    static constexpr int kHeight = 36;
    static constexpr int kPadding = 10;

    ToolbarButton(const QString &label, const QString &tooltip, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Clicking a button takes no keyboard focus, so focus stays where it was, such as in the
        // web view.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFont(fontOf(this, 14, 700));
        Tooltip::install(this, tooltip, std::chrono::milliseconds(500));
    }

    bool hovered() const { return m_hovered; }

    QSize sizeHint() const override
    {
        const int labelWidth = fontMetrics().horizontalAdvance(text());
        // The label plus 10 px on each side, never narrower than tall. Worked: a 16 px arrow gives
        // max(36, 36) = 36, a square; an 80 px label gives 100.
        return {std::max(kHeight, labelWidth + 2 * kPadding), kHeight};
    }
    // The layout cannot squeeze a button below its label, so a narrow toolbar takes the space from
    // the title instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the one-pixel border on pixel centres, so no half of it is cut
        // off at the widget's edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(box, m_hovered ? kHoverBackground : QColor(Qt::white));
        painter.setPen(QPen(kRule, 1));
        painter.drawPath(box);
        painter.setPen(kInk);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_hovered = false;
};

// The page's title on one line, cut with an ellipsis.
class PanelTitle : public QWidget {
public:
    explicit PanelTitle(QWidget *parent)
        : QWidget(parent)
    {
        setFont(fontOf(this, 40.0 / 3.0, 700));
        // With an Ignored width, the title takes whatever space the row leaves and never widens
        // the toolbar; paintEvent elides it to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        // refresh calls this on every controller change, so unchanged text skips the repaint.
        if (text == m_text)
            return;
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(kInk);
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// The row above the panel's page; it shows what the controller holds on every change.
class PanelToolbar : public QWidget {
public:
    PanelToolbar(StudioController *controller, QWidget *parent)
        : QWidget(parent)
        , m_controller(controller)
    {
        setFixedHeight(BrowserPanel::kToolbarHeight);
        auto *row = new QHBoxLayout(this);
        // The bottom margin of 1 keeps the buttons off the rule painted along the bottom.
        row->setContentsMargins(12, 0, 12, 1);
        row->setSpacing(0);

        m_back = button(QStringLiteral("panel-back"), QStringLiteral("←"), QStringLiteral("Back"),
                        [controller] { controller->panelBack(); });
        // A widget rather than a layout spacing, so it can be hidden with Back and Forward then
        // moves to the left edge.
        m_backGap = new QWidget(this);
        m_backGap->setFixedWidth(6);
        auto *forward = button(QStringLiteral("panel-forward"), QStringLiteral("→"),
                               QStringLiteral("Forward"), [controller] { controller->panelForward(); });
        auto *reload = button(QStringLiteral("panel-reload"), QStringLiteral("⟳"), QStringLiteral("Reload"),
                              [controller] { controller->panelReload(); });
        m_title = new PanelTitle(this);
        m_title->setObjectName(QStringLiteral("panel-title"));
        auto *close = button(QStringLiteral("panel-close"), QStringLiteral("✕  Close"),
                             QStringLiteral("Close (Esc)"), [controller] { controller->hidePanel(); });

        row->addWidget(m_back);
        row->addWidget(m_backGap);
        row->addWidget(forward);
        row->addSpacing(6);
        row->addWidget(reload);
        row->addSpacing(12);
        row->addWidget(m_title, 1);
        row->addSpacing(12);
        row->addWidget(close);

        // Tracks each change from now on, and refreshes once now for the state the controller
        // already holds.
        connect(controller, &StudioController::changed, this, &PanelToolbar::refresh);
        refresh();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kToolbarBackground);
        painter.fillRect(QRect(0, height() - 1, width(), 1), kRule);
    }

private:
    template <typename Action>
    ToolbarButton *button(const QString &name, const QString &label, const QString &tooltip, Action action)
    {
        auto *result = new ToolbarButton(label, tooltip, this);
        result->setObjectName(name);
        connect(result, &QAbstractButton::clicked, this, action);
        return result;
    }

    void refresh()
    {
        // The toolbar may outlive the controller; a null guard makes the refresh a no-op.
        if (!m_controller)
            return;
        const bool canGoBack = m_controller->panelCanGoBack();
        m_back->setVisible(canGoBack);
        m_backGap->setVisible(canGoBack);
        // With no title, the title area is empty.
        m_title->setText(m_controller->panelTitle().value_or(QString()));
    }

    QPointer<StudioController> m_controller;
    ToolbarButton *m_back;
    QWidget *m_backGap;
    PanelTitle *m_title;
};

QCoro::Task<bool> handled(bool value)
{
    co_return value;
}

} // namespace

BrowserPanel::BrowserPanel(StudioController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_toolbar = new PanelToolbar(controller, this);

    WebViewOptions options;
    options.settings = studioWebSettings(true);
    // With no scripts object, the panel's page runs no user scripts.
    options.userScripts = controller->scripts() ? controller->scripts()->forPanel() : UserScripts{};
    // With no initial address, the view starts from an empty QUrl.
    options.initialUrl = QUrl(controller->panelInitialUrl().value_or(QString()));

    QPointer<StudioController> c(controller);
    WebViewCallbacks callbacks;
    callbacks.onCreated = [c](WebViewController *view) {
        if (c)
            c->onPanelCreated(view);
    };
    callbacks.onTitleChanged = [c](const QString &title) {
        if (c)
            c->onPanelState(title);
    };
    callbacks.onLoadStop = [c](const QUrl &) {
        if (c)
            c->onPanelState();
    };
    callbacks.onHistoryUpdated = [c](const QUrl &) {
        if (c)
            c->onPanelState();
    };
    callbacks.onCreateWindow = [c](CreateWindowRequest request) {
        // Once the controller is gone, the request is reported as handled, so no window opens;
        // otherwise the controller decides.
        return handled(c ? c->onPanelCreateWindow(request) : true);
    };
    callbacks.onDownload = [c](WebDownload *download) {
        if (c)
            c->downloads()->fromDownload(download);
    };
    // The engine can report renderer loss in two ways; both lead to the same controller call.
    callbacks.onRendererGone = [c](bool) {
        if (c)
            c->onPanelRendererGone();
    };
    callbacks.onContentProcessTerminated = [c] {
        if (c)
            c->onPanelRendererGone();
    };
    // The view never waits on a hung renderer.
    callbacks.onRendererUnresponsive = [] { return UnresponsiveAction::terminate; };
    m_webView = webEngineLayer().createWebView(std::move(options), std::move(callbacks), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolbar);
    column->addWidget(m_webView, 1);

    // The web view's input arrives at widgets the engine creates inside it, so presses are
    // watched application-wide and kept when they land anywhere in the panel.
    qApp->installEventFilter(this);
}

BrowserPanel::~BrowserPanel()
{
    // The application must not keep calling the filter of a destroyed panel.
    qApp->removeEventFilter(this);
}

bool BrowserPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse presses on widgets count, and only while the controller lives. The filter always
    // returns the base result, so the press still reaches its widget.
    if (event->type() == QEvent::MouseButtonPress && m_controller && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // isAncestorOf reaches the engine's child widgets at any depth. A press outside the panel
        // does nothing here, because this filter only ever sets focus to true.
        if (widget == this || isAncestorOf(widget))
            m_controller->setPanelFocused(true);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tamsu
