/*
 * Builds the widget layers that lie over the in-app web view's host. They are a white connecting
 * screen with an attempt count, a thin progress bar, a dark download box, a share overlay that
 * swallows mouse input, and an error view with Retry and Go Back. InAppWebViewLayers creates them
 * all as children of the host, hidden and raised. apply then shows, hides and fills them from each
 * InAppLayersView. It watches the host's resizes to keep every layer's geometry in step, and the
 * download label's resizes to re-elide its text. textsOf gathers the texts one layer shows.
 */
#include "screens/in_app_browser/in_app_webview_layers.h"

#include "ui/app_colors.h"
#include "ui/theme.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tamsu {

namespace {

const QColor kBlue = QColor::fromRgba(0xFF4A6CF7);

// Plain-text format shows markup characters in the given text literally instead of rendering them.
QLabel *textLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *whiteLayer(QWidget *parent)
{
    auto *layer = new QWidget(parent);
    // A filled white Window colour makes the layer opaque, so nothing beneath shows through.
    layer->setAutoFillBackground(true);
    QPalette p = layer->palette();
    p.setColor(QPalette::Window, Qt::white);
    layer->setPalette(p);
    return layer;
}

// A crossed-out Wi-Fi mark: three arcs and a dot, struck through.
class WifiOffIcon : public QWidget {
public:
    explicit WifiOffIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(80, 80);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::textMuted, 6, Qt::SolidLine, Qt::RoundCap));
        // The arcs share a centre at (40, 62), low in the 80×80 box. Each spans 45° to 135° (Qt
        // counts sixteenths of a degree), so the arcs, of radius 44, 30 and 16, open upward like a
        // fan.
        const QPointF base(40, 62);
        for (int radius : {44, 30, 16}) {
            const QRectF box(base.x() - radius, base.y() - radius, 2 * radius, 2 * radius);
            painter.drawArc(box, 45 * 16, 90 * 16);
        }
        painter.setBrush(AppColors::textMuted);
        painter.drawEllipse(base, 2, 2);
        // The strike line runs from the top left to the bottom right across all three arcs.
        painter.drawLine(QPointF(14, 12), QPointF(66, 70));
    }
};

QIcon refreshIcon(const QColor &color)
{
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF box(7, 7, 22, 22);
    // The arc starts at 60° and turns 300° counter-clockwise to 0°, leaving a 60° gap on the upper
    // right.
    painter.drawArc(box, 60 * 16, 300 * 16);
    // The arrow head at the arc's open end.
    const double angle = 60 * M_PI / 180;
    // Centre (18, 18) and radius 11 match the arc's box (7 + 22 / 2). y is subtracted because
    // screen y grows downward, so 60° gives a tip near (23.5, 8.47), where the arc starts.
    const QPointF tip(18 + 11 * std::cos(angle), 18 - 11 * std::sin(angle));
    QPainterPath head;
    head.moveTo(tip + QPointF(-6, -5));
    head.lineTo(tip + QPointF(3, 1));
    head.lineTo(tip + QPointF(-4, 7));
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(head);
    return QIcon(pixmap);
}

QPushButton *filledButton(const QString &label)
{
    // The refresh icon is drawn white so that it shows on the filled background.
    auto *button = new QPushButton(refreshIcon(Qt::white), label);
    button->setIconSize(QSize(18, 18));
    button->setFont(Theme::label().font());
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                       " padding: 0 24px; min-height: 44px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(kBlue.name(), kBlue.darker(110).name()));
    return button;
}

QPushButton *textButton(const QString &label)
{
    auto *button = new QPushButton(label);
    button->setFont(Theme::label().font());
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " padding: 0 16px; min-height: 40px; }"
                       "QPushButton:hover { background: rgba(0, 0, 0, 14); border-radius: 8px; }")
            .arg(kBlue.name()));
    return button;
}

// Keeps every mouse and key event from reaching what lies below (the share overlay).
class Blocker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    // Empty overrides accept presses, releases, double clicks and wheel turns instead of passing
    // them up to the parent, so none reaches the host while a share runs.
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}
    void mouseDoubleClickEvent(QMouseEvent *) override {}
    void wheelEvent(QWheelEvent *) override {}
};

// A card with rounded corners and a light shadow line.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Only a rounded white shape is filled; the corners outside it show the blocker's dim
        // layer.
        path.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(path, Qt::white);
    }
};

// The dark box of the download queue.
class DarkBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, QColor::fromRgba(0xE6111827));
    }
};

} // namespace

InAppProgressBar::InAppProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    // The bar ignores the mouse so that clicks pass through to the page under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_run.setStartValue(0.0);
    m_run.setEndValue(1.0);
    m_run.setDuration(1500);
    // A loop count of -1 repeats the 1.5 s sweep for as long as the animation runs.
    m_run.setLoopCount(-1);
    connect(&m_run, &QVariantAnimation::valueChanged, this, [this] {
        // Repaints on each tick only while no real progress is known; with progress above zero the
        // sweep is not drawn.
        if (m_progress <= 0)
            update();
    });
}

void InAppProgressBar::setProgress(double progress)
{
    // An exact match skips the repaint when apply passes the same value again.
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void InAppProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor track = kBlue;
    track.setAlpha(60);
    painter.fillRect(rect(), track);
    // Determinate mode fills width × progress, capped at 1; for example, 0.25 on a 400 px bar
    // fills 100 px.
    if (m_progress > 0) {
        painter.fillRect(QRectF(0, 0, width() * std::min(m_progress, 1.0), height()), kBlue);
        return;
    }
    const double t = m_run.currentValue().toDouble();
    const double stripe = width() * 0.4;
    // Indeterminate mode slides a stripe 40% as wide as the bar from just off its left edge to
    // just past its right edge as t runs from 0 to 1. On 400 px the stripe is 160 px, and t = 0.5
    // puts it at x = 120.
    painter.fillRect(QRectF(-stripe + t * (width() + stripe), 0, stripe, height()), kBlue);
}

void InAppProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The animation runs only while the bar is shown, so a hidden bar gets no repaint ticks.
    m_run.start();
}

void InAppProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_run.stop();
}

InAppErrorView::InAppErrorView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("in-app-error-view"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    // The column sits in a resizable scroll area, so it can scroll when the host is shorter than
    // its content.
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(p);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // The stretches above and below centre the column vertically when there is room.
    column->addStretch(1);
    column->addWidget(new WifiOffIcon(content), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(
        textLabel(QStringLiteral("Unable to load page"), Theme::headline().withColor(AppColors::ink)));
    column->addSpacing(12);
    QLabel *hint = textLabel(QStringLiteral("Please check your internet connection and try again."),
                             Theme::body().withColor(AppColors::textSecondary));
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(32);
    m_retry = filledButton(QStringLiteral("Retry"));
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_goBack = textButton(QStringLiteral("Go Back"));
    column->addWidget(m_goBack, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Clicks become the view's own signals, which InAppWebViewLayers passes on as its own.
    connect(m_retry, &QPushButton::clicked, this, &InAppErrorView::retryRequested);
    connect(m_goBack, &QPushButton::clicked, this, &InAppErrorView::goBackRequested);
}

InAppWebViewLayers::InAppWebViewLayers(QWidget *host)
    : QObject(host)
    , m_host(host)
{
    // Connecting overlay: a spinner, "Connecting..." and the attempt count on white.
    m_connecting = whiteLayer(host);
    m_connecting->setObjectName(QStringLiteral("in-app-connecting"));
    {
        auto *column = new QVBoxLayout(m_connecting);
        column->addStretch(1);
        column->addWidget(new Spinner(kBlue, 40, 4, m_connecting), 0, Qt::AlignHCenter);
        column->addSpacing(20);
        column->addWidget(
            textLabel(QStringLiteral("Connecting..."), Theme::title().withColor(AppColors::ink)));
        column->addSpacing(8);
        m_attempt = textLabel(QString(), Theme::body().withColor(AppColors::textSecondary));
        column->addWidget(m_attempt);
        column->addStretch(1);
    }

    m_progress = new InAppProgressBar(host);

    // Download box: a small spinner and the queue's label on one line.
    m_download = new DarkBox(host);
    m_download->setObjectName(QStringLiteral("in-app-download-box"));
    {
        auto *row = new QHBoxLayout(m_download);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(new Spinner(Qt::white, 18, 2, m_download));
        m_downloadLabel = textLabel(QString(), Theme::body().withColor(Qt::white));
        m_downloadLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        m_downloadLabel->setMinimumWidth(0);
        // The Ignored horizontal policy lets the label shrink below its text's width; the text is
        // elided to fit instead.
        m_downloadLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The filter catches the label's resizes so that the full text in m_downloadText can be
        // elided again.
        m_downloadLabel->installEventFilter(this);
        row->addWidget(m_downloadLabel, 1);
    }

    // Share overlay: a dark layer over everything with a card in its middle.
    m_share = new Blocker(host);
    m_share->setObjectName(QStringLiteral("in-app-share-overlay"));
    {
        auto *card = new Card(m_share);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(32, 28, 32, 28);
        column->setSpacing(0);
        column->addWidget(new Spinner(kBlue, 36, 4, card), 0, Qt::AlignHCenter);
        column->addSpacing(20);
        m_shareStatus = textLabel(QString(), Theme::title().withColor(AppColors::ink));
        m_shareStatus->setWordWrap(true);
        column->addWidget(m_shareStatus);
        column->addSpacing(8);
        column->addWidget(
            textLabel(QStringLiteral("Please wait"), Theme::body().withColor(AppColors::textSecondary)));
        auto *outer = new QVBoxLayout(m_share);
        outer->addStretch(1);
        outer->addWidget(card, 0, Qt::AlignHCenter);
        outer->addStretch(1);
        card->setMinimumWidth(280);
    }

    m_error = new InAppErrorView(host);
    connect(m_error, &InAppErrorView::retryRequested, this, &InAppWebViewLayers::retryRequested);
    connect(m_error, &InAppErrorView::goBackRequested, this, &InAppWebViewLayers::goBackRequested);

    // Each layer is raised in turn, so the later ones sit higher. The error view ends topmost,
    // above the share overlay, download box, progress bar and connecting screen.
    for (QWidget *layer : {m_connecting.data(), static_cast<QWidget *>(m_progress.data()), m_download.data(),
                           m_share.data(), static_cast<QWidget *>(m_error.data())}) {
        layer->hide();
        layer->raise();
    }
    // The host's resizes reach eventFilter, which calls relayout.
    host->installEventFilter(this);
    relayout();
}

void InAppWebViewLayers::apply(const InAppLayersView &view)
{
    // retryCount is shown as given, against maxRetries; for example, 2 reads "Attempt 2 of "
    // followed by maxRetries.
    m_attempt->setText(QStringLiteral("Attempt ") + QString::number(view.retryCount) +
                       QStringLiteral(" of ") + QString::number(maxRetries));
    m_progress->setProgress(view.progress);
    m_downloadText = view.downloadLabel.value_or(QString());
    // The full text is kept for re-eliding on resize and for the tool tip. The label shows it cut
    // at the right with an ellipsis to fit its current width.
    m_downloadLabel->setText(m_downloadLabel->fontMetrics().elidedText(
        m_downloadText, Qt::ElideRight, std::max(0, m_downloadLabel->width())));
    m_downloadLabel->setToolTip(m_downloadText);
    // Before the first status arrives, the overlay reads "Preparing to share...".
    m_shareStatus->setText(view.shareStatus.value_or(QStringLiteral("Preparing to share...")));

    m_connecting->setVisible(view.isConnecting);
    // The bar stays hidden while the connecting screen is up, because that screen fills the whole
    // host area.
    m_progress->setVisible(view.isLoading && !view.isConnecting);
    m_download->setVisible(view.isDownloading);
    m_share->setVisible(view.isSharing);
    m_error->setVisible(view.hasError);
    relayout();
}

void InAppWebViewLayers::relayout()
{
    const QRect area = m_host->rect();
    m_connecting->setGeometry(area);
    m_progress->setGeometry(0, 0, area.width(), InAppProgressBar::barHeight);
    const int boxHeight = 48;
    // The box is 48 px tall, inset 16 px at each side, with its bottom 80 px above the host's
    // bottom. For example, a 400×800 host gives (16, 672, 368, 48).
    m_download->setGeometry(16, area.height() - 80 - boxHeight, std::max(0, area.width() - 32), boxHeight);
    m_share->setGeometry(area);
    m_error->setGeometry(area);
}

bool InAppWebViewLayers::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        relayout();
    if (watched == m_downloadLabel && event->type() == QEvent::Resize)
        m_downloadLabel->setText(m_downloadLabel->fontMetrics().elidedText(m_downloadText, Qt::ElideRight,
                                                                           m_downloadLabel->width()));
    // Events are never consumed here; the filter only observes resizes.
    return QObject::eventFilter(watched, event);
}

QStringList InAppWebViewLayers::textsOf(const QWidget *layer)
{
    QStringList texts;
    // A null layer gives an empty list.
    if (!layer)
        return texts;
    // findChildren searches all descendants. Empty labels are skipped, but every button text is
    // added, even when empty, with labels ahead of buttons.
    for (const QLabel *label : layer->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    for (const QPushButton *button : layer->findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

} // namespace tamsu
