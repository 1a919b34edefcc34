/*
 * Opens and draws the send-to-phone dialog. openSendToPhone fetches a relay token, then gathers
 * the shared files and the receive folder while the controller is flagged as preparing. It then
 * shows a SendToPhoneDialog on the outermost page stack and waits until the dialog's route closes.
 * The dialog creates a SendToPhoneSession as its child and lays out a header, the tile grid with
 * its button bar, and a right column with the status, the QR code and the received list. rebuild()
 * refreshes the changing parts from the session each time the session emits changed; buttons
 * forward to the session, and the small widgets here draw the pieces.
 */
#include "studio/phone/send_to_phone_dialog.h"

#include "platform/url_opener.h"
#include "studio/app/studio_controller.h"
#include "studio/phone/qr_code.h"
#include "studio/phone/send_to_phone_session.h"
#include "studio/phone/send_to_phone_tiles.h"
#include "ui/file_picker.h"
#include "ui/focus_ring.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tamsu {

namespace {

// Gap in pixels kept between the dialog and each window edge; together with kMaxWidth and
// kMaxHeight it bounds the dialog's size.
constexpr int kEdge = 12;
constexpr int kMaxWidth = 1040;
constexpr int kMaxHeight = 680;
constexpr int kHeaderHeight = 86;
constexpr int kButtonBarHeight = 64;
// Fixed width of the right column that holds the status, the QR code and the received list.
constexpr int kColumnWidth = 360;
// White border in pixels kept on each side of the QR modules.
constexpr int kQrMargin = 8;

const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);
const QColor kText = Qt::white;
const QString kScrollBarStyle =
    QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; }"
                   "QScrollBar::handle:vertical { background: rgba(255,255,255,90); border-radius: 4px;"
                   " min-height: 24px; margin: 2px; }"
                   "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                   "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");

// "#AARRGGBB", a form that style sheets accept and that keeps alpha; kGrey gives "#ff9e9e9e".
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// The transparent background lets the panel behind the label show through.
QLabel *label(const QString &text, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *shown = new QLabel(text, parent);
    shown->setFont(Theme::font(size, weight));
    shown->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return shown;
}

// One line of text cut with an ellipsis when it does not fit.
class ElidedLine : public QWidget {
public:
    ElidedLine(const QString &text, qreal size, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_color(color)
    {
        setFont(Theme::font(size));
        // The height is one line of the font. The Ignored horizontal policy lets layouts make the
        // widget narrower than its text, so paintEvent cuts the text instead of the text widening
        // the dialog.
        setFixedHeight(fontMetrics().height());
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        // The cut is recomputed against the current width on every paint, so a resize moves the
        // ellipsis.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QColor m_color;
};

// An outlined button, 38 high, text 13; a disabled one shows grey text.
class DialogButton : public QPushButton {
public:
    DialogButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        setFixedHeight(38);
        // The ring's radius of 8 matches the button's border-radius.
        FocusRing::attach(this, 8);
        setFont(Theme::font(13, QFont::Medium));
        setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                     " border-radius: 8px; padding: 0 10px; }"
                                     "QPushButton:hover { background: %3; }"
                                     "QPushButton:disabled { color: %4; border-color: %5; }")
                          .arg(css(kText), css(QColor(255, 255, 255, 90)), css(QColor(255, 255, 255, 20)),
                               css(kGrey), css(QColor(255, 255, 255, 40))));
        // The whole label or nothing: a narrow dialog must not cut a button's text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
};

// The QR code of a text on a white square with a white margin, black modules without gaps.
class QrView : public QWidget {
public:
    // m_matrix is empty when the text fits no QR version; the view then paints plain white.
    QrView(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_matrix(encodeQr(text))
    {
        setAccessibleName(QStringLiteral("qr code"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!m_matrix)
            return;
        // Module boundaries are rounded from the module index, so neighbouring modules share edges
        // without gaps even when inner is not a multiple of size. With inner 244 and size 29, the
        // edges come out as 8, 16 and 25, giving widths of 8 and 9. The height is taken to equal
        // the width; the dialog keeps the view square.
        const int inner = width() - 2 * kQrMargin;
        const auto edge = [&](int module) {
            return kQrMargin + int(std::lround(double(module) * inner / m_matrix->size));
        };
        for (int y = 0; y < m_matrix->size; ++y) {
            for (int x = 0; x < m_matrix->size; ++x) {
                if (m_matrix->isDark(x, y))
                    painter.fillRect(
                        QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)), Qt::black);
            }
        }
    }

private:
    std::optional<QrMatrix> m_matrix;
};

// An "x" icon button.
class CloseButton : public QToolButton {
public:
    explicit CloseButton(QWidget *parent)
        : QToolButton(parent)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Close"));
        FocusRing::attach(this, 20);
        setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                           "QToolButton:hover { background: rgba(255, 255, 255, 24); }"));
        Tooltip::install(this, QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints the hover circle first; two 14-pixel diagonals through the centre
        // are drawn over it.
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kText, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-7, -7), c + QPointF(7, 7));
        painter.drawLine(c + QPointF(7, -7), c + QPointF(-7, 7));
    }
};

// Climbs from the innermost PageStack around context through each stack that encloses it, keeping
// the last one found, so the dialog opens over the outermost stack rather than a nested page.
// Returns null when context is in no stack.
PageStack *outermostStack(QWidget *context)
{
    PageStack *found = nullptr;
    for (PageStack *stack = PageStack::of(context); stack;
         stack = stack->parentWidget() ? PageStack::of(stack->parentWidget()) : nullptr)
        found = stack;
    return found;
}

} // namespace

// A window of 1200×800 gives min(1176, 1040) × min(776, 680) = 1040×680; a window of 700×500 gives
// 676×476.
QSize sendToPhoneDialogSize(const QSize &window)
{
    return {std::min(window.width() - 2 * kEdge, kMaxWidth),
            std::min(window.height() - 2 * kEdge, kMaxHeight)};
}

// A dialog height of 680 gives 280, clamped to 260; 600 gives 200; 476 gives 76, raised to 140.
int sendToPhoneQrSide(int dialogHeight)
{
    return std::clamp(dialogHeight - 400, 140, 260);
}

QCoro::Task<void> openSendToPhone(QWidget *context, StudioController &controller)
{
    // A second press while the first is still gathering returns at once.
    if (controller.preparingSendToPhone())
        co_return;
    // The QPointers detect whether the pill's widget or the controller is deleted during the waits
    // below.
    QPointer<QWidget> place(context);
    QPointer<StudioController> studio(&controller);
    auto asking = controller.relayToken();
    const std::optional<QString> token = co_await asking;
    // A missing or empty token, or a controller destroyed during the wait, ends the press before
    // the preparing flag is set.
    if (!studio || !token || token->isEmpty())
        co_return;
    // The flag is cleared again on both paths below: after gathering succeeds, and in the handler
    // when gathering throws.
    controller.setPreparingSendToPhone(true);
    SharedFiles records;
    QString folder;
    try {
        auto gathering = gatherSharedFiles(controller);
        records = co_await gathering;
        auto choosing = phoneReceiveFolder();
        folder = co_await choosing;
    } catch (...) {
        if (studio)
            studio->setPreparingSendToPhone(false);
        throw;
    }
    // If the controller was destroyed while gathering, its flag went with it and there is nothing
    // to clear or show.
    if (!studio)
        co_return;
    controller.setPreparingSendToPhone(false);
    // If the pill's widget was deleted or hidden in the meantime, no dialog is shown.
    PageStack *stack = place && place->isVisible() ? outermostStack(place) : nullptr;
    if (!stack)
        co_return;
    DialogOptions options;
    options.barrierColor = Theme::barrierDark;
    options.barrierDismissible = false;
    options.insets = QMargins(kEdge, kEdge, kEdge, kEdge);
    // The area is widened by the two edges that sendToPhoneDialogSize takes off again. An area of
    // 1000×600 therefore yields 1000×600, and one of 1200×800 is capped to 1040×680.
    options.size = [](const QSize &area) {
        return sendToPhoneDialogSize(area + QSize(2 * kEdge, 2 * kEdge));
    };
    // The stack takes the dialog; the coroutine then waits on the route's result until the dialog
    // closes.
    Route *route = stack->showDialog(new SendToPhoneDialog(&controller, *token, records, folder), options);
    auto closing = route->result();
    co_await closing;
}

SendToPhoneDialog::SendToPhoneDialog(StudioController *controller, QString token, SharedFiles files,
                                     QString receiveDir, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // The refresh callback holds a QPointer, so a refresh after the controller is gone yields no
    // files instead of touching it.
    QPointer<StudioController> studio(controller);
    m_session = new SendToPhoneSession(
        std::move(files), std::move(receiveDir), std::move(token),
        [studio]() -> QCoro::Task<SharedFiles> {
            if (!studio)
                co_return SharedFiles();
            auto gathering = gatherSharedFiles(*studio);
            co_return co_await gathering;
        },
        Clock::system(), this);
    // The phone URL is written to diagnostics only when there is a controller, which may be null.
    if (controller)
        controller->diagnostics().writeText(QStringLiteral("phone-url.txt"), m_session->phoneUrl());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header band.
    auto *header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QGridLayout(header);
    headerLayout->setContentsMargins(24, 16, 16, 12);
    headerLayout->setHorizontalSpacing(12);
    headerLayout->setVerticalSpacing(4);
    headerLayout->addWidget(label(QStringLiteral("Send to phone"), 24, QFont::Bold, kText, header), 0, 0);
    headerLayout->addWidget(
        new ElidedLine(QStringLiteral("Pick files for your phone, scan the QR code, and send files "
                                      "back from the phone too. Works on any network."),
                       13, kGrey, header),
        1, 0);
    auto *closeButton = new CloseButton(header);
    // Closing goes through close() below, which closes the route when there is one.
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    // The button spans both header rows and sits at their top right; column 0 takes all the spare
    // width.
    headerLayout->addWidget(closeButton, 0, 1, 2, 1, Qt::AlignTop | Qt::AlignRight);
    headerLayout->setColumnStretch(0, 1);
    outer->addWidget(header);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // File area and its button bar.
    auto *fileArea = new QVBoxLayout;
    fileArea->setContentsMargins(0, 0, 0, 0);
    fileArea->setSpacing(0);
    body->addLayout(fileArea, 1);
    m_fileScroll = new QScrollArea(this);
    m_fileScroll->setWidgetResizable(true);
    m_fileScroll->setFrameShape(QFrame::NoFrame);
    m_fileScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fileScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }") +
        kScrollBarStyle);
    // A tile click only forwards its index to the session; the grid is redrawn by rebuild when the
    // session emits changed.
    m_tileGrid = new SendToPhoneTileGrid([this](qsizetype index) { m_session->toggle(index); }, m_fileScroll);
    m_fileScroll->setWidget(m_tileGrid);
    auto *tileInset = new QHBoxLayout;
    tileInset->setContentsMargins(18, 0, 6, 0);
    tileInset->addWidget(m_fileScroll);
    fileArea->addLayout(tileInset, 1);
    // rebuild shows this text instead of the scroll area whenever the file list is empty.
    m_emptyText =
        label(QStringLiteral("No images on this screen yet.\n\nOpen your results or the Gallery in TAMSU and "
                             "click Refresh,\nor add files from this computer."),
              14, QFont::Normal, kGrey, this);
    m_emptyText->setAlignment(Qt::AlignCenter);
    fileArea->addWidget(m_emptyText, 1);

    auto *buttonBar = new QWidget(this);
    buttonBar->setFixedHeight(kButtonBarHeight);
    auto *buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(18, 0, 18, 0);
    buttons->setSpacing(8);
    auto *selectAll = new DialogButton(QStringLiteral("Select all"), buttonBar);
    auto *clear = new DialogButton(QStringLiteral("Clear"), buttonBar);
    auto *add = new DialogButton(QStringLiteral("Add from computer\u2026"), buttonBar);
    m_refreshButton = new DialogButton(QStringLiteral("Refresh"), buttonBar);
    connect(selectAll, &QPushButton::clicked, this, [this] { m_session->selectAll(); });
    connect(clear, &QPushButton::clicked, this, [this] { m_session->clear(); });
    connect(add, &QPushButton::clicked, this, [this] { addFromComputer(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { m_session->refresh(); });
    // Each button is cast to QPushButton so the initializer list has a single element type.
    for (QPushButton *button : {static_cast<QPushButton *>(selectAll), static_cast<QPushButton *>(clear),
                                static_cast<QPushButton *>(add), static_cast<QPushButton *>(m_refreshButton)})
        buttons->addWidget(button);
    // The stretch keeps the fixed-size buttons packed at the left.
    buttons->addStretch(1);
    fileArea->addWidget(buttonBar);

    // Right column.
    auto *columnScroll = new QScrollArea(this);
    columnScroll->setFixedWidth(kColumnWidth);
    columnScroll->setWidgetResizable(true);
    columnScroll->setFrameShape(QFrame::NoFrame);
    columnScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    columnScroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; border-bottom-right-radius: 10px; }")
            .arg(css(Theme::studioDarkGrey)));
    auto *column = new QWidget(columnScroll);
    column->setStyleSheet(QStringLiteral("background: %1;").arg(css(Theme::studioDarkGrey)));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(30, 20, 30, 20);
    columnLayout->setSpacing(10);
    m_status = label(QString(), 16, QFont::Bold, kText, column);
    m_status->setWordWrap(true);
    m_summary = label(QString(), 13, QFont::Normal, kGrey, column);
    // The QR code is encoded once, here, from the session's phone URL at construction.
    m_qr = new QrView(m_session->phoneUrl(), column);
    columnLayout->addWidget(m_status);
    columnLayout->addWidget(m_summary);
    columnLayout->addSpacing(4);
    columnLayout->addWidget(m_qr, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(4);
    columnLayout->addWidget(label(QStringLiteral("Received from phone"), 13, QFont::Bold, kText, column));
    m_received = new QListWidget(column);
    // 300 pixels is the column's 360 minus its left and right margins of 30 each.
    m_received->setFixedSize(300, 110);
    m_received->setTextElideMode(Qt::ElideRight);
    m_received->setWordWrap(false);
    m_received->setFocusPolicy(Qt::NoFocus);
    m_received->setSelectionMode(QAbstractItemView::NoSelection);
    m_received->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_received->setFont(Theme::font(13));
    m_received->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 6px; }")
            .arg(css(Theme::studioBlack), css(kText)) +
        kScrollBarStyle);
    columnLayout->addWidget(m_received, 0, Qt::AlignLeft);
    auto *openFolderButton = new DialogButton(QStringLiteral("Open folder"), column);
    connect(openFolderButton, &QPushButton::clicked, this, [this] { openFolder(); });
    columnLayout->addWidget(openFolderButton, 0, Qt::AlignLeft);
    columnLayout->addStretch(1);
    columnScroll->setWidget(column);
    body->addWidget(columnScroll);

    // rebuild runs on every changed signal, and once now to fill in the starting state.
    connect(m_session, &SendToPhoneSession::changed, this, &SendToPhoneDialog::rebuild);
    rebuild();
}

SendToPhoneDialog::~SendToPhoneDialog() = default;

// Tiles are handed out as plain QWidgets, so callers need not know the tile type.
QList<QWidget *> SendToPhoneDialog::tiles() const
{
    QList<QWidget *> found;
    for (SendToPhoneTile *tile : m_tileGrid->tiles())
        found << tile;
    return found;
}

QWidget *SendToPhoneDialog::qrCode() const
{
    return m_qr;
}

void SendToPhoneDialog::rebuild()
{
    const SharedFiles &files = m_session->files();
    m_tileGrid->showFiles(files);
    // Exactly one of the tile scroll area and the empty text is visible.
    m_fileScroll->setVisible(!files.isEmpty());
    m_emptyText->setVisible(files.isEmpty());

    m_status->setText(m_session->status());
    m_summary->setText(m_session->summary());
    // Only the counts are compared, so the list is refilled when the session's received list grows
    // or shrinks and is left alone otherwise.
    if (m_received->count() != m_session->received().size()) {
        m_received->clear();
        m_received->addItems(m_session->received());
    }

    // While the session refreshes, the Refresh button is relabelled and disabled, the dialog shows
    // a wait cursor, and the grid is marked busy.
    const bool refreshing = m_session->refreshing();
    m_refreshButton->setText(refreshing ? QStringLiteral("Refreshing\u2026") : QStringLiteral("Refresh"));
    m_refreshButton->setEnabled(!refreshing);
    setCursor(refreshing ? Qt::WaitCursor : Qt::ArrowCursor);
    m_tileGrid->setBusy(refreshing);
}

void SendToPhoneDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The QR side follows the dialog height on every resize; a 680-pixel-high dialog gets a
    // 260-pixel code with 244 pixels of modules.
    const int side = sendToPhoneQrSide(height());
    m_qr->setFixedSize(side, side);
}

void SendToPhoneDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::studioBlack);
    // The corner radius of 10 matches the right column's rounded bottom-right corner.
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

QCoro::Task<void> SendToPhoneDialog::addFromComputer()
{
    // The QPointer detects the dialog being destroyed while the file picker is open.
    QPointer<SendToPhoneDialog> self(this);
    auto picking = FilePicker::openFiles(this, QStringLiteral("Add from computer"));
    QStringList paths = co_await picking;
    if (!self)
        co_return;
    // Empty paths are dropped; if nothing is left, for example because the picker was cancelled,
    // no files are added.
    paths.removeAll(QString());
    if (paths.isEmpty())
        co_return;
    auto adding = m_session->addFromPaths(paths);
    co_await adding;
}

void SendToPhoneDialog::openFolder()
{
    // The folder is created first, so that it can be opened even before anything has been
    // received.
    const QString folder = m_session->receiveDir();
    QDir().mkpath(folder);
    UrlOpener::instance().openUrl(QUrl::fromLocalFile(folder));
}

void SendToPhoneDialog::close()
{
    // Closing the route completes the result that openSendToPhone waits on; without a route, the
    // widget is closed directly.
    if (Route *route = Route::of(this))
        route->close();
    else
        QWidget::close();
}

} // namespace tamsu
