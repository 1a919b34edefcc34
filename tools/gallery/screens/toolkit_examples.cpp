// Examples of the toolkit layer: a page built from the theme and the layout helpers, and the
// same page with a snack bar, a dialog, the end drawer or a bottom sheet open.
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "gallery_registry.h"
#include "ui/alert_dialog.h"
#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/centered_max_width.h"
#include "ui/end_drawer.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

namespace tamsu {

namespace {

// Builds a word-wrapping label in the style's font and colour; the colour goes into the palette's
// WindowText role, and callers that need a single line, like the chip, turn wrapping off
// afterwards.
QLabel *text(const QString &content, const TextStyle &style, QWidget *parent = nullptr)
{
    auto *label = new QLabel(content, parent);
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
    label->setWordWrap(true);
    return label;
}

QIcon checkIcon(const QColor &color)
{
    // A tick drawn with a 6 px round-capped pen on a transparent 48 x 48 pixmap: down from (10,
    // 25) to (20, 35), then up to (38, 14); everything else stays see-through.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath tick;
    tick.moveTo(10, 25);
    tick.lineTo(20, 35);
    tick.lineTo(38, 14);
    p.drawPath(tick);
    // Painting on the pixmap is ended before the icon is built from it.
    p.end();
    return QIcon(pm);
}

QIcon warningIcon(const QColor &color)
{
    // An outlined triangle drawn with a 4 px pen, then a bar from y 18 to 30 and, at y 36, a
    // single point that the round cap widens into a dot.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath triangle;
    triangle.moveTo(24, 6);
    triangle.lineTo(44, 42);
    triangle.lineTo(4, 42);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(24, 18, 24, 30);
    p.drawPoint(24, 36);
    p.end();
    return QIcon(pm);
}

// A white card with the card shadow.
class Card : public QWidget {
public:
    explicit Card(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The shadow uses the same radius as the painted corners, so its outline follows the
        // card's rounded edge.
        new DropShadow(this, AppColors::cardShadow(), radius);
    }
    // Shared by the shadow and paintEvent; changing it changes both together.
    static constexpr int radius = 20;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border, 1));
        p.setBrush(Qt::white);
        // The rectangle is pulled in by half a pixel on each side so the 1 px border is centred on
        // pixel rows and columns inside the widget, not cut in half at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// The example page: a header, a card with a primary button and a few lines of text, centred
// and capped at 760 on tablets.
class ExamplePage : public QWidget {
public:
    ExamplePage()
    {
        // Auto-fill paints the palette's Window colour behind the children, so setting that role
        // below gives the page its background.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, AppColors::pageBackground);
        setPalette(p);

        // Everything goes into content, which CenteredMaxWidth wraps at the end, so the 760 cap
        // applies to the whole column.
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, 32, 24, 24);
        column->setSpacing(20);

        auto *header = new QHBoxLayout;
        auto *titles = new QVBoxLayout;
        titles->addWidget(
            text(QStringLiteral("TOOLKIT EXAMPLE"), TextStyle{12, QFont::Bold, AppColors::amber, 1.6}));
        titles->addWidget(
            text(QStringLiteral("Pages, overlays and colours"), TextStyle{30, QFont::Bold, AppColors::ink}));
        // The titles take stretch 1, which pushes the avatar to the right edge of the header.
        header->addLayout(titles, 1);
        m_avatar = new QPushButton(QStringLiteral("U"));
        m_avatar->setFixedSize(40, 40);
        m_avatar->setFont(Theme::font(16, QFont::Bold));
        m_avatar->setStyleSheet(
            QStringLiteral("background: %1; color: %2; border: none; border-radius: 12px;")
                .arg(AppColors::amber.name(), AppColors::ink.name()));
        header->addWidget(m_avatar, 0, Qt::AlignTop);
        column->addLayout(header);

        auto *card = new Card;
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(24, 24, 24, 24);
        inner->setSpacing(12);
        // The spaces around the text widen the chip's tinted background; wrapping is switched off
        // so the chip stays on one line.
        auto *chip = text(QStringLiteral("  SAMPLE CARD  "), TextStyle{11, QFont::Bold, AppColors::ink, 1.2});
        // HexArgb keeps the colour's alpha in the style sheet, which name() alone drops.
        chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 4px;")
                                .arg(AppColors::amberTint.name(QColor::HexArgb)));
        chip->setWordWrap(false);
        inner->addWidget(chip, 0, Qt::AlignLeft);
        inner->addWidget(
            text(QStringLiteral("A card with the card shadow"), TextStyle{22, QFont::Bold, AppColors::ink}));
        inner->addWidget(text(QStringLiteral("Secondary text sits in grey under the title. The button below "
                                             "carries the accent shadow."),
                              Theme::body().withColor(AppColors::textSecondary)));
        auto *button = new QPushButton(QStringLiteral("Primary action"));
        button->setFixedHeight(50);
        button->setFont(Theme::font(15, QFont::Bold));
        button->setStyleSheet(QStringLiteral("background: %1; color: %2; border: none; border-radius: 14px;")
                                  .arg(AppColors::amber.name(), AppColors::ink.name()));
        // The button's shadow radius matches its 14 px border-radius.
        new DropShadow(button, AppColors::accentShadow(16, 6), 14);
        inner->addSpacing(8);
        inner->addWidget(button);
        column->addWidget(card);

        auto *swatches = new QHBoxLayout;
        swatches->setSpacing(10);
        // One swatch per palette and theme colour; HexArgb keeps any alpha, and each swatch gets a
        // 1 px border in the border colour.
        for (const QColor &c :
             {AppColors::amber, AppColors::ink, AppColors::textSecondary, AppColors::textMuted,
              AppColors::border, AppColors::danger, AppColors::success, AppColors::tile, AppColors::divider,
              Theme::studioYellow, Theme::studioBlack, Theme::studioDarkGrey}) {
            auto *swatch = new QLabel;
            swatch->setFixedSize(36, 36);
            swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
                                      .arg(c.name(QColor::HexArgb), AppColors::border.name()));
            swatches->addWidget(swatch);
        }
        // The trailing stretch keeps the swatches packed to the left; the column's stretch after
        // it pushes all content to the top.
        swatches->addStretch(1);
        column->addLayout(swatches);
        column->addStretch(1);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        // Zero margins let the centring wrapper fill the page edge to edge.
        outer->addWidget(new CenteredMaxWidth(content, 760));

        // The drawer gets a factory rather than a built panel; buildDrawerPanel is static, so the
        // factory needs no page state.
        m_drawer = new EndDrawer(this, [] { return buildDrawerPanel(); });
        // A click on the avatar opens the drawer through the same open() the drawer scene calls
        // directly.
        connect(m_avatar, &QPushButton::clicked, m_drawer, &EndDrawer::open);
    }

    // Exposed so the drawer scene can open the drawer without a click.
    EndDrawer *drawer() const { return m_drawer; }

private:
    static QWidget *buildDrawerPanel()
    {
        auto *panel = new QWidget;
        // A fixed 300 px width, and auto-fill with a white Window colour gives the panel its own
        // white background.
        panel->setFixedWidth(300);
        panel->setAutoFillBackground(true);
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, Qt::white);
        panel->setPalette(p);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(20, 32, 20, 20);
        column->setSpacing(14);
        column->addWidget(text(QStringLiteral("Drawer panel"), TextStyle{18, QFont::Bold, AppColors::ink}));
        column->addWidget(text(QStringLiteral("example@example.com"), Theme::caption()));
        auto *divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::divider.name()));
        column->addWidget(divider);
        column->addWidget(text(QStringLiteral("SECTION"), TextStyle{11, QFont::Bold, AppColors::amber, 1.4}));
        for (const QString &row :
             {QStringLiteral("First row"), QStringLiteral("Second row"), QStringLiteral("Third row")}) {
            column->addWidget(text(row, TextStyle{15, QFont::DemiBold, AppColors::ink}));
        }
        // The stretch pins the closing hint to the bottom of the panel.
        column->addStretch(1);
        column->addWidget(text(QStringLiteral("Closes on a click beside it"), Theme::caption()));
        return panel;
    }

    QPushButton *m_avatar;
    EndDrawer *m_drawer;
};

// Pushes a fresh page onto the scene's stack and returns it, so a scene can reach its drawer.
ExamplePage *pushExample(GalleryScene &scene)
{
    auto *page = new ExamplePage;
    scene.stack->push(page);
    return page;
}

QWidget *sheetContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The top margin is 0, unlike the page and drawer columns; sides and bottom keep 24.
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(16);
    column->addWidget(text(QStringLiteral("Bottom sheet"), TextStyle{18, QFont::Bold, AppColors::ink}));
    for (const QString &row : {QStringLiteral("First choice"), QStringLiteral("Second choice")}) {
        auto *button = new QPushButton(row);
        button->setFixedHeight(48);
        button->setFont(Theme::font(15, QFont::DemiBold));
        button->setStyleSheet(
            QStringLiteral("text-align: left; padding-left: 16px; background: %1; color: %2;"
                           " border: none; border-radius: 12px;")
                .arg(AppColors::tile.name(), AppColors::ink.name()));
        column->addWidget(button);
    }
    return content;
}

const GalleryRegistration
    examplePage(QStringLiteral("example/page"),
                QStringLiteral("A page built from the theme, the palette, a shadowed card "
                               "and CenteredMaxWidth"),
                [](GalleryScene &scene) { pushExample(scene); });

const GalleryRegistration
    exampleSnackBar(QStringLiteral("example/snack-bar"),
                    QStringLiteral("The example page with a floating success snack bar"),
                    [](GalleryScene &scene) {
                        // The page goes on the stack first, so the snack bar is shown over it.
                        pushExample(scene);
                        SnackBar snack;
                        snack.text = QStringLiteral("Saved to the example album");
                        snack.background = AppColors::success;
                        snack.icon = checkIcon(Qt::white);
                        // A white tick on the success colour; text, background and icon are the
                        // only fields set.
                        scene.stack->showSnackBar(snack);
                    });

const GalleryRegistration exampleDialog(
    QStringLiteral("example/dialog"),
    QStringLiteral("The example page under an alert dialog on the default barrier"), [](GalleryScene &scene) {
        // Again the page is pushed before the dialog opens, so it sits under the barrier.
        pushExample(scene);
        Alert alert;
        alert.icon = warningIcon(AppColors::danger);
        alert.iconBackground = QColor::fromRgba(0x1FEF4444);
        alert.title = QStringLiteral("Remove this item?");
        alert.message = QStringLiteral("An alert has an optional icon, a title, a message and its actions. "
                                       "A click on the barrier closes it without an answer.");
        // Two actions: a transparent Cancel in secondary text and a filled Remove in white on the
        // danger colour.
        alert.actions = {
            AlertAction{QStringLiteral("Cancel"), false, AppColors::textSecondary, Qt::transparent},
            AlertAction{QStringLiteral("Remove"), true, Qt::white, AppColors::danger}};
        // The alert opens on the scene's stack, the same one the page was pushed to.
        AlertDialog::open(scene.stack, alert);
    });

const GalleryRegistration exampleDrawer(QStringLiteral("example/drawer"),
                                        QStringLiteral("The example page with its end drawer open"),
                                        [](GalleryScene &scene) { pushExample(scene)->drawer()->open(); });

const GalleryRegistration exampleSheet(QStringLiteral("example/bottom-sheet"),
                                       QStringLiteral("The example page under a modal bottom sheet"),
                                       [](GalleryScene &scene) {
                                           pushExample(scene);
                                           // sheetContent builds a new widget on each call, handed
                                           // to the stack as the sheet's body.
                                           scene.stack->showModalBottomSheet(sheetContent());
                                       });

} // namespace

} // namespace tamsu
