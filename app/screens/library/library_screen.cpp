/*
 * Builds the library screen: a header, a path chip and a stacked body of loading, error, empty and
 * grid views, each capped in width, framed with the app navigation. LibraryController holds the
 * state; each of its changed signals runs rebuild, which rewrites the header, chip and grid from
 * the controller and picks the body page from body(). Taps, long presses and header buttons call
 * back into the controller, push the preview onto the page stack, or run the share and delete
 * coroutines. Those coroutines keep a QPointer to the screen because it can be destroyed while
 * they wait.
 */
#include "screens/library/library_screen.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/home/app_nav_tabs.h"
#include "screens/library/library_controller.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_icons.h"
#include "screens/library/library_preview.h"
#include "screens/library/library_share.h"
#include "ui/alert_dialog.h"
#include "ui/app_colors.h"
#include "ui/centered_max_width.h"
#include "ui/focus_ring.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/theme.h"
#include "widgets/app_bottom_nav.h"
#include "widgets/app_nav_frame.h"
#include "widgets/mounted.h"
#include "widgets/spinner.h"

namespace tamsu {

namespace {

// The content's cap on tablets (on phones CenteredMaxWidth applies no cap at all).
constexpr int maxContentWidth = 1200;

// Sets the text colour through the palette's WindowText role rather than a style sheet, so the
// label's own painting picks it up.
QLabel *styledLabel(const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
    return label;
}

QLabel *iconLabel(LibraryIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Renders the icon at exactly size by size pixels; centring keeps it in the middle of whatever
    // space the layout gives the label.
    label->setPixmap(libraryIcon(icon, color, size).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A white rounded box with a thin border, behind the header's square button and the path chip.
class Chip : public QWidget {
public:
    explicit Chip(int radius, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border, 1));
        p.setBrush(Qt::white);
        // Inset by half a pixel so the 1-pixel pen falls on pixel centres and the border is not
        // clipped at the widget's edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    int m_radius;
};

// A label that elides its text in the middle to the width it gets.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString &text)
    {
        m_full = text;
        // The tooltip carries the whole text, so a path shortened by elision can still be read in
        // full.
        setToolTip(text);
        // The stored text is separate from QLabel's own text, so the layout has to be told that
        // the hints may have changed.
        updateGeometry();
        update();
    }
    const QString &fullText() const { return m_full; }
    // A minimum width of zero lets the layout squeeze the label below its text's width, and
    // elision then absorbs the difference; the height stays what QLabel reports.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // Elides again on every paint at the current width, so resizing keeps the start and end of
        // a long path and replaces the middle with an ellipsis.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

// Stretches above and below the items centre the icon and the widgets under it vertically inside
// 32-pixel margins.
QWidget *centeredView(QWidget *icon, const QList<QWidget *> &below, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    for (QWidget *widget : below) {
        // A wrapping label takes the whole width and centres its own lines: the layout gives
        // it the height of its text at the width it gets. Centred at its size hint instead, it
        // would be narrower than the width that height was measured for, and cut its lines.
        const auto *label = qobject_cast<QLabel *>(widget);
        layout->addWidget(widget, 0, label && label->wordWrap() ? Qt::Alignment() : Qt::AlignHCenter);
    }
    layout->addStretch();
    return view;
}

} // namespace

LibraryScreen::LibraryScreen(QWidget *parent)
    : QWidget(parent)
    , m_controller(new LibraryController(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(palette);

    // The header: square button, caption and title, actions.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 8);
    headerRow->setSpacing(12);
    // The square chip is not managed by a layout; the leading button is placed inside it at the
    // origin and covers it.
    auto *square = new Chip(12);
    square->setFixedSize(44, 44);
    m_leading = libraryIconButton(LibraryIcon::back, AppColors::ink, QString(), square);
    m_leading->setAccessibleName(QStringLiteral("Back"));
    m_leading->move(0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *caption = styledLabel(TextStyle{11, QFont::Bold, AppColors::textMuted, 1.2}, header);
    caption->setText(QStringLiteral("LIBRARY"));
    m_title = styledLabel(TextStyle{22, QFont::ExtraBold, AppColors::ink}, header);
    titles->addWidget(caption);
    titles->addWidget(m_title);
    m_refresh = libraryIconButton(LibraryIcon::refresh, AppColors::ink, QStringLiteral("Refresh"), header);
    m_share = libraryIconButton(LibraryIcon::share, AppColors::ink, QStringLiteral("Share"), header);
    m_delete = libraryIconButton(LibraryIcon::trash, AppColors::danger, QStringLiteral("Delete"), header);
    headerRow->addWidget(square);
    // Stretch factor 1 lets the titles take the spare width, which pushes the three action buttons
    // to the right edge.
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(m_refresh);
    headerRow->addWidget(m_share);
    headerRow->addWidget(m_delete);

    // The path chip.
    auto *chipRow = new QWidget;
    auto *chipMargins = new QVBoxLayout(chipRow);
    chipMargins->setContentsMargins(20, 4, 20, 4);
    auto *chip = new Chip(12);
    chipMargins->addWidget(chip);
    auto *chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(12, 10, 14, 10);
    chipLayout->setSpacing(8);
    chipLayout->addWidget(iconLabel(LibraryIcon::folder, AppColors::amber, 18, chip));
    auto *path = new ElidedLabel(chip);
    path->setFont(Theme::font(12.5, QFont::Medium));
    QPalette pathPalette = path->palette();
    pathPalette.setColor(QPalette::WindowText, AppColors::textSecondary);
    path->setPalette(pathPalette);
    m_path = path;
    m_count = styledLabel(TextStyle{12.5, QFont::Bold, AppColors::ink}, chip);
    chipLayout->addWidget(m_path, 1);
    chipLayout->addWidget(m_count);

    // The body's four views.
    m_body = new QStackedWidget;
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    m_spinner = new Spinner(AppColors::amber, 28, 3, loading);
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);

    // Created without a parent; centeredView's layout reparents it to the error view.
    m_error = styledLabel(TextStyle{14, QFont::Medium, AppColors::textSecondary}, nullptr);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_settings = new QPushButton(QStringLiteral("Open app settings"));
    m_settings->setCursor(Qt::PointingHandCursor);
    FocusRing::attach(m_settings, 12);
    m_settings->setFont(Theme::font(14, QFont::DemiBold));
    m_settings->setStyleSheet(
        QStringLiteral("QPushButton { background: #FFC107; color: #111827; border: none;"
                       " border-radius: 12px; padding: 10px 18px; }"
                       "QPushButton:pressed { background: #E6AD06; }"));
    // A desktop has no settings page for one application: nothing visible happens here.
    auto *errorView = centeredView(iconLabel(LibraryIcon::warning, AppColors::danger, 48, nullptr),
                                   {m_error, m_settings}, nullptr);

    auto *emptyTitle = styledLabel(TextStyle{18, QFont::ExtraBold, AppColors::ink}, nullptr);
    emptyTitle->setText(QStringLiteral("Your library is empty"));
    auto *emptyLine = styledLabel(TextStyle{14, QFont::Normal, AppColors::textSecondary}, nullptr);
    emptyLine->setText(QStringLiteral("Images you save from the AI studio land here in the Tamsu folder."));
    emptyLine->setWordWrap(true);
    emptyLine->setAlignment(Qt::AlignCenter);
    auto *emptyView = centeredView(iconLabel(LibraryIcon::image, AppColors::textMuted, 56, nullptr),
                                   {emptyTitle, emptyLine}, nullptr);

    m_grid = new LibraryGrid;
    // Pages are added in the order of LibraryScreen::Body (loading, error, empty, grid), because
    // rebuild selects the page by the enum's integer value; reordering either side shows the wrong
    // view.
    m_body->addWidget(loading);
    m_body->addWidget(errorView);
    m_body->addWidget(emptyView);
    m_body->addWidget(m_grid);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CenteredMaxWidth(header, maxContentWidth));
    column->addWidget(new CenteredMaxWidth(chipRow, maxContentWidth));
    column->addWidget(new CenteredMaxWidth(m_body, maxContentWidth), 1);

    // The navigation: beside the content on tablets, the bar below it on phones.
    m_navigation = new AppBottomNav(AppNavTab::library);
    openChosenTabs(m_navigation);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new AppNavFrame(m_navigation, content), 1);
    page->addWidget(m_navigation);

    // In selection mode the leading button is a close button that only clears the selection;
    // otherwise it pops the page, but only when a stack exists, has a page to pop, and this screen
    // is still mounted.
    connect(m_leading, &QToolButton::clicked, this, [this] {
        if (m_controller->inSelectionMode()) {
            m_controller->clearSelection();
        } else if (PageStack *stack = PageStack::of(this); stack && stack->canPop() && isMounted(this)) {
            stack->pop();
        }
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_controller->load(); });
    connect(m_share, &QToolButton::clicked, this, [this] { shareSelected(); });
    connect(m_delete, &QToolButton::clicked, this, [this] { deleteSelected(); });
    connect(m_grid, &LibraryGrid::tileTapped, this, &LibraryScreen::onTileTapped);
    connect(m_grid, &LibraryGrid::tileLongPressed, this,
            [this](int index) { m_controller->toggleSelect(m_controller->files().at(index)); });
    connect(m_controller, &LibraryController::changed, this, &LibraryScreen::rebuild);

    // Rebuilding before load makes the header and body reflect the controller's initial state
    // straight away; results of the load arrive later through the changed signal.
    rebuild();
    m_controller->load();
}

LibraryScreen::~LibraryScreen() = default;

LibraryScreen::Body LibraryScreen::body() const
{
    // The checks run in order of precedence: loading wins over an error and an error wins over an
    // empty list, so a controller that is reloading after a failure shows the spinner, not the old
    // error.
    if (m_controller->isLoading()) {
        return Body::loading;
    }
    if (m_controller->error()) {
        return Body::error;
    }
    return m_controller->files().isEmpty() ? Body::empty : Body::grid;
}

QString LibraryScreen::title() const
{
    return m_title->text();
}

QString LibraryScreen::pathText() const
{
    return static_cast<ElidedLabel *>(m_path)->fullText();
}

QString LibraryScreen::countText() const
{
    return m_count->text();
}

QString LibraryScreen::errorText() const
{
    return m_error->text();
}

void LibraryScreen::rebuild()
{
    const LibraryController &c = *m_controller;
    const bool selecting = c.inSelectionMode();
    // For example, three selected files give the title "3 selected".
    m_title->setText(selecting ? QString::number(c.selected().size()) + QStringLiteral(" selected")
                               : QStringLiteral("Tamsu folder"));
    m_leading->setIcon(libraryIcon(selecting ? LibraryIcon::close : LibraryIcon::back, AppColors::ink));
    m_refresh->setVisible(!selecting);
    m_share->setVisible(selecting);
    m_delete->setVisible(selecting);
    // Until the controller knows the directory, the chip shows an ellipsis as its path.
    static_cast<ElidedLabel *>(m_path)->setFullText(c.directory().value_or(QStringLiteral("…")));
    m_count->setText(LibraryController::fileCountText(c.files().size()));
    m_error->setText(c.error().value_or(QString()));
    m_grid->setFiles(c.files());
    m_grid->setSelected(c.selected());
    // Works only because the stack's pages were added in the enum's order.
    m_body->setCurrentIndex(int(body()));
}

void LibraryScreen::onTileTapped(int index)
{
    if (m_controller->inSelectionMode()) {
        // During selection a tap toggles the tile instead of opening the preview.
        m_controller->toggleSelect(m_controller->files().at(index));
    } else {
        openPreview(index);
    }
}

void LibraryScreen::openPreview(int index)
{
    PageStack *stack = PageStack::of(this);
    // Without a page stack to push onto, the tap does nothing.
    if (!stack) {
        return;
    }
    // The preview can outlive this screen, so the delete action holds the controller weakly; once
    // the controller is gone it falls back to the static LibraryController::removeFile on the
    // path.
    QPointer<LibraryController> controller = m_controller;
    auto onDelete = [controller](QString path) -> QCoro::Task<> {
        return controller ? controller->deleteFile(path) : LibraryController::removeFile(path);
    };
    // The preview receives the file list as it is now and keeps it; later changes to the
    // controller's list do not reach the open preview.
    stack->push(new LibraryPreview(m_controller->files(), index, onDelete));
}

QCoro::Task<> LibraryScreen::shareSelected()
{
    // The screen may be destroyed while the share sheet is open, so it is checked through this
    // guard after the await.
    QPointer self(this);
    // The selection is copied before awaiting; an empty selection returns without opening the
    // sheet.
    const QStringList files = m_controller->selected();
    if (files.isEmpty()) {
        co_return;
    }
    QCoro::Task<> sharing = shareImageFiles(this, files, QStringLiteral("TAMSU images"));
    co_await sharing;
    // Once the sheet is finished, the selection is cleared only if the screen still exists and is
    // still mounted.
    if (self && isMounted(self)) {
        m_controller->clearSelection();
    }
}

QCoro::Task<> LibraryScreen::deleteSelected()
{
    PageStack *stack = PageStack::of(this);
    // Without a stack for the dialog, or with no selection, nothing is asked or deleted.
    if (!stack || !m_controller->inSelectionMode()) {
        co_return;
    }
    QPointer self(this);
    // The paths are captured before the dialog opens, so the files deleted are those the dialog's
    // title counted, even if the selection changes while it is open.
    const QStringList paths = m_controller->selected();
    Alert alert;
    alert.title = LibraryController::deleteTitle(paths.size());
    alert.message = QStringLiteral("This permanently removes the files from your Tamsu folder.");
    alert.actions = {AlertAction{QStringLiteral("Cancel"), false, AppColors::textSecondary},
                     AlertAction{QStringLiteral("Delete"), true, AppColors::danger}};
    Route *dialog = AlertDialog::open(stack, alert);
    QCoro::Task<std::optional<bool>> answered = dialog->resultAs<bool>();
    // Only an answer of true, the Delete action, continues; Cancel, a dismissal without an answer,
    // or a screen destroyed meanwhile all stop here.
    const std::optional<bool> answer = co_await answered;
    if (answer != true || !self) {
        co_return;
    }
    // Deletes the paths captured before the dialog, not the controller's current selection.
    QCoro::Task<> deletion = m_controller->deleteFiles(paths);
    co_await deletion;
}

} // namespace tamsu
