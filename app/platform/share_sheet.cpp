/*
 * Shows a file-sharing dialog on the outermost page stack and turns the button the user presses
 * into a ShareResult. ShareSheet::share records each request, then either pops a queued test
 * answer or builds a ShareSheetDialog, shows it through the stack's route and awaits the route's
 * result. The dialog's actions run the static showInFolder or copyToClipboard helpers, then close
 * the route with the success marker; Cancel closes it with an empty value.
 */
#include "platform/share_sheet.h"

#include "platform/url_opener.h"
#include "ui/app_colors.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace tamsu {

std::deque<ShareResult> ShareSheet::s_nextAnswers;
QList<ShareRequest> ShareSheet::s_requests;

namespace {

// The route's result for success; any other value, an empty one included, reads as dismissed in
// share().
const QString kSuccess = QStringLiteral("success");

QLabel *textLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
    label->setWordWrap(true);
    // Plain text keeps a subject or text that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *actionButton(const QString &label, bool filled)
{
    auto *button = new QPushButton(label);
    button->setFont(Theme::label().font());
    button->setCursor(Qt::PointingHandCursor);
    const QColor foreground = filled ? AppColors::ink : AppColors::textSecondary;
    const QColor background = filled ? AppColors::amber : QColor(Qt::transparent);
    // Hover darkens the amber fill by 8 per cent, or lays a faint black tint of alpha 14 over an
    // unfilled button.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 20px;"
                       " padding: 0 16px; min-height: 40px; }"
                       "QPushButton:hover { background: %3; }")
            .arg(foreground.name(QColor::HexArgb), background.name(QColor::HexArgb),
                 (filled ? background.darker(108) : QColor(0, 0, 0, 14)).name(QColor::HexArgb)));
    return button;
}

PageStack *outermostStack(QWidget *context)
{
    PageStack *found = nullptr;
    // Climbs from the stack that holds context to the stack that holds each stack's parent; the
    // last one found is the outermost, so the dialog covers every nested stack.
    for (PageStack *stack = PageStack::of(context); stack;
         stack = stack->parentWidget() ? PageStack::of(stack->parentWidget()) : nullptr)
        found = stack;
    return found;
}

} // namespace

QCoro::Task<ShareResult> ShareSheet::share(QWidget *context, ShareRequest request)
{
    // Recording comes first, so a queued answer or an unavailable sheet still leaves the request
    // in requests().
    s_requests.append(request);
    // A queued answer wins even for a request without files or without a context.
    if (!s_nextAnswers.empty()) {
        const ShareResult answer = s_nextAnswers.front();
        s_nextAnswers.pop_front();
        co_return answer;
    }
    PageStack *stack = context ? outermostStack(context) : nullptr;
    if (request.files.isEmpty() || !stack)
        co_return ShareResult::unavailable;
    Route *route = stack->showDialog(new ShareSheetDialog(std::move(request)));
    const QVariant answer = co_await route->result();
    co_return answer.toString() == kSuccess ? ShareResult::success : ShareResult::dismissed;
}

void ShareSheet::setNextAnswer(ShareResult answer)
{
    s_nextAnswers.push_back(answer);
}

void ShareSheet::clearNextAnswers()
{
    s_nextAnswers.clear();
}

const QList<ShareRequest> &ShareSheet::requests()
{
    return s_requests;
}

void ShareSheet::clearRequests()
{
    s_requests.clear();
}

ShareSheetDialog::ShareSheetDialog(ShareRequest request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("share-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);

    // A missing or all-space subject falls back to the "Share" title; the text shows only when it
    // differs from the subject.
    const QString subject = m_request.subject.value_or(QString()).trimmed();
    column->addWidget(textLabel(subject.isEmpty() ? QStringLiteral("Share") : subject, Theme::headline()));
    const QString text = m_request.text.value_or(QString()).trimmed();
    if (!text.isEmpty() && text != subject)
        column->addWidget(textLabel(text, Theme::body().withColor(AppColors::textSecondary)));

    auto *files = new QListWidget;
    files->setObjectName(QStringLiteral("share-sheet-files"));
    files->setFrameShape(QFrame::NoFrame);
    files->setSelectionMode(QAbstractItemView::NoSelection);
    files->setFocusPolicy(Qt::NoFocus);
    files->setFont(Theme::body().font());
    const QLocale locale;
    for (const ShareFile &file : m_request.files) {
        const QFileInfo info(file.path);
        auto *item =
            new QListWidgetItem(info.fileName() + QStringLiteral("  ·  ") +
                                locale.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat));
        item->setToolTip(file.path);
        files->addItem(item);
    }
    // Up to eight files show before the list scrolls.
    const int rows = std::clamp<int>(int(m_request.files.size()), 1, 8);
    // rows is the file count clamped to 1..8: no files still reserve one row, and 12 files show 8
    // and scroll. With 3 files, 20-pixel rows and no frame, the height is 3*20+0+4 = 64. The floor
    // of 1 guards a row height that is not positive.
    files->setFixedHeight(rows * std::max(files->sizeHintForRow(0), 1) + 2 * files->frameWidth() + 4);
    column->addWidget(files);

    m_showInFolder = actionButton(QStringLiteral("Show in folder"), false);
    m_copy = actionButton(QStringLiteral("Copy"), true);
    m_cancel = actionButton(QStringLiteral("Cancel"), false);
    connect(m_showInFolder, &QPushButton::clicked, this, [this] {
        showInFolder(m_request);
        finish(ShareResult::success);
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        copyToClipboard(m_request);
        finish(ShareResult::success);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(ShareResult::dismissed); });
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_cancel);
    actions->addStretch(1);
    actions->addWidget(m_showInFolder);
    actions->addWidget(m_copy);
    column->addLayout(actions);
}

QSize ShareSheetDialog::sizeHint() const
{
    // Width is always maxWidth; height follows the layout's content.
    return QSize(maxWidth, layout()->sizeHint().height());
}

void ShareSheetDialog::showInFolder(const ShareRequest &request)
{
    // Each folder opens once: /a/x.txt and /a/y.txt open /a a single time.
    QSet<QString> opened;
    for (const ShareFile &file : request.files) {
        const QString folder = QFileInfo(file.path).absolutePath();
        if (!opened.contains(folder)) {
            opened.insert(folder);
            UrlOpener::instance().openUrl(QUrl::fromLocalFile(folder));
        }
    }
}

void ShareSheetDialog::copyToClipboard(const ShareRequest &request)
{
    QList<QUrl> urls;
    QStringList paths;
    for (const ShareFile &file : request.files) {
        urls << QUrl::fromLocalFile(QFileInfo(file.path).absoluteFilePath());
        paths << QFileInfo(file.path).absoluteFilePath();
    }
    // The clipboard takes ownership of the QMimeData once it is set, so it is not deleted here.
    auto *data = new QMimeData;
    data->setUrls(urls);
    // Three forms of the same files: a URL list, newline-separated absolute paths for text
    // targets, and the copied-files form below.
    data->setText(paths.join(u'\n'));
    // File managers of the desktop paste copied files from this form.
    QByteArray copied = "copy";
    for (const QUrl &url : urls)
        copied += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    QGuiApplication::clipboard()->setMimeData(data);
}

void ShareSheetDialog::finish(ShareResult result)
{
    // Outside a route the action still runs but nothing closes.
    if (Route *route = Route::of(this))
        route->close(result == ShareResult::success ? QVariant(kSuccess) : QVariant());
}

void ShareSheetDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // Fills a white rounded card the size of the widget; nothing is painted beyond its corners.
    painter.fillPath(card, Qt::white);
}

} // namespace tamsu
