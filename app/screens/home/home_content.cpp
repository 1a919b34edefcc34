/*
 * Builds the home page inside a scroll area from four parts: the top bar, the greeting, the studio
 * card and the showcase. Each part is made once, and the parts move between a one-column page and
 * a two-column wide page whenever the width crosses wideWidth. The controller's changed signal
 * shows or hides the Google button, and ProfileState's notifier updates the welcome line and the
 * avatar tile. A window-size watcher hides the brand on tablets. IconTile and AvatarTile are the
 * top bar's 40 by 40 buttons; AvatarTile fetches the profile photo itself and shows the initial on
 * amber until the photo arrives or when it fails.
 */
#include "screens/home/home_content.h"

#include "models/profile_state.h"
#include "screens/home/home_controller.h"
#include "screens/sign_in/sign_in_widgets.h"
#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/centered_max_width.h"
#include "ui/focus_ring.h"
#include "ui/responsive.h"
#include "ui/scroll_anchor.h"
#include "ui/svg_icon.h"
#include "ui/theme.h"
#include "ui/window_size_watcher.h"
#include "widgets/showcase_card_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>

namespace tamsu {

namespace {

// Side margin of each section in the one-column layout.
constexpr int kNarrowSide = 20;

// The dot is a rich-text span, so only labels that render rich text show it in amber.
QString amberDot()
{
    return QStringLiteral("<span style=\"color:%1\">.</span>").arg(AppColors::amber.name());
}

// The cast relies on styledLabel creating a QLabel.
QLabel *label(const QString &text, const TextStyle &style, QWidget *parent = nullptr)
{
    return static_cast<QLabel *>(styledLabel(text, style, parent));
}

// A white card with rounded corners, a thin grey border and the card shadow.
class StudioCard : public QWidget {
public:
    static constexpr int radius = 22;
    explicit StudioCard(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("studioCard"));
        new DropShadow(this, AppColors::cardShadow(), radius);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::border, 1));
        painter.setBrush(Qt::white);
        // The half-pixel inset keeps the 1-pixel border inside the widget and on the pixel grid.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// "AI IMAGE STUDIO" with a sparkle on a pale amber pill.
class Chip : public QWidget {
public:
    explicit Chip(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFont(Theme::font(11, QFont::ExtraBold, 1.2));
        const QFontMetrics metrics(font());
        // Width is 12 padding, a 14 icon, a 6 gap, the text and 14 padding; the paint code uses
        // the same 12 + 14 + 6 offset for the text.
        setFixedSize(12 + 14 + 6 + metrics.horizontalAdvance(text()) + 14, 28);
    }
    static QString text() { return QStringLiteral("AI IMAGE STUDIO"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::amberTint);
        // A radius of half the height makes both ends fully round.
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.drawPixmap(QPointF(12, (height() - 14) / 2.0),
                           svgIcon(QStringLiteral(":/assets/icons/sparkle.svg"), 14, AppColors::ink));
        painter.setPen(AppColors::ink);
        painter.setFont(font());
        painter.drawText(QRect(12 + 14 + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// A full-width 50-high button with an icon before its label.
class CardButton : public QAbstractButton {
public:
    static constexpr int buttonHeight = 50;
    static constexpr int radius = 14;

    CardButton(const QString &text, const QString &icon, bool primary, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_primary(primary)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(15, QFont::Bold));
        setFixedHeight(buttonHeight);
        setMinimumWidth(120);
        // Expanding lets the button fill the card's width, down to 120.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        FocusRing::attach(this, radius);
        // Only the primary button carries the accent shadow.
        if (primary)
            new DropShadow(this, AppColors::accentShadow(16, 6), radius);
    }
    QSize sizeHint() const override { return QSize(280, buttonHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of half the 1.5 pen keeps the outline of the secondary button inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(m_primary ? QPen(Qt::NoPen) : QPen(AppColors::amber, 1.5));
        painter.setBrush(m_primary ? AppColors::amber : QColor(Qt::white));
        painter.drawRoundedRect(box, radius, radius);
        // The pressed state lays translucent black over the same rounded shape instead of changing
        // the fill colour.
        if (isDown()) {
            painter.setBrush(QColor(0, 0, 0, 18));
            painter.drawRoundedRect(box, radius, radius);
        }
        const int iconSize = 20;
        const int gap = 10;
        const QFontMetrics metrics(font());
        // The room is the width less 16 padding on each side, the icon and the gap; at width 280
        // that is 280 - 32 - 20 - 10 = 218, and longer labels are elided.
        const int room = width() - 32 - iconSize - gap;
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
        const int contentWidth = iconSize + gap + metrics.horizontalAdvance(shown);
        // The icon and label are centred as one block: at width 280 with a 150-wide label, the
        // content is 180 and it starts at 50.
        const qreal left = (width() - contentWidth) / 2.0;
        // The Google mark keeps its own colours; the bolt is ink.
        const QPixmap icon =
            m_primary ? svgIcon(m_icon, iconSize, AppColors::ink) : svgIcon(m_icon, iconSize);
        painter.drawPixmap(QPointF(left, (buttonHeight - iconSize) / 2.0), icon);
        painter.setPen(AppColors::ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + iconSize + gap, 0, contentWidth, buttonHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    QString m_icon;
    bool m_primary;
};

} // namespace

// ---- HomeContent ----

HomeContent::HomeContent(HomeController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("homeContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Tab goes through the page's controls, not to the area itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Resizable widgets make each page follow the viewport's width, which is what the layouts'
    // stretches and maximum widths work against.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport does not fill itself either, so the screen's background shows behind the page.
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);

    // The parts are made once and keep their state (the carousel's card, the avatar's photo)
    // while a change of width moves them into the other layout. They wait here, hidden, for the
    // first size.
    m_topBar = buildTopBar();
    m_greeting = buildGreeting();
    m_studioCard = buildStudioCard();
    m_showcase = buildShowcaseSection();
    // The parts are explicitly hidden, so they stay hidden after moving to a page until arrange
    // shows them.
    for (QWidget *part : {m_topBar, m_greeting, m_studioCard, m_showcase}) {
        part->setParent(this);
        part->hide();
    }
    // The anchor is given the same four parts and is restored after each rearrangement.
    m_anchor = new ScrollAnchor(m_scroll, {m_topBar, m_greeting, m_studioCard, m_showcase});

    // These connections and the three calls below must follow the build steps above, because they
    // use m_brand, m_googleButton, m_welcome and m_avatar.
    connect(&controller, &HomeController::changed, this, &HomeContent::refresh);
    connect(&ProfileState::notifier(), &ProfileNotifier::changed, this, &HomeContent::refreshProfile);
    // The top bar's brand depends on the window (phone or tablet), not on this page's width.
    connect(new WindowSizeWatcher(this), &WindowSizeWatcher::changed, this, &HomeContent::followWindow);
    followWindow();
    refresh();
    refreshProfile();
    // The page is arranged at its first size, so the first frame lays out one layout, not two.
}

void HomeContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the first resize and a crossing of wideWidth rebuild the page; other resizes keep the
    // current one.
    const bool wide = width() >= wideWidth;
    if (!m_arranged || wide != m_wide)
        arrange(wide);
    // The wide block keeps at least the height less 100, so its stretches centre the content row
    // vertically; std::max stops heights under 100 from giving a negative minimum.
    if (m_wideBlock)
        m_wideBlock->setMinimumHeight(std::max(0, height() - 100));
}

void HomeContent::followWindow()
{
    m_brand->setVisible(!Responsive::isTablet(this));
}

int HomeContent::hour() const
{
    // A negative test hour means the current local time is used.
    return m_testHour >= 0 ? m_testHour : QTime::currentTime().hour();
}

QWidget *HomeContent::showcaseDeck() const
{
    return m_deck;
}

void HomeContent::setHourForTesting(int hour)
{
    m_testHour = hour;
    // The greeting line is otherwise set only when it is built, so it is updated here for the new
    // hour.
    m_greetingLine->setText(greetingLine());
}

QString HomeContent::greetingLine() const
{
    return HomeController::greetingForHour(hour());
}

QString HomeContent::welcomeText() const
{
    return m_welcome->text();
}

QAbstractButton *HomeContent::googleButton() const
{
    // Callers get null while the controller hides the button.
    return m_googleButton->isHidden() ? nullptr : m_googleButton;
}

void HomeContent::arrange(bool wide)
{
    // m_wide must be set first because welcomeStyle reads it.
    m_wide = wide;
    m_arranged = true;
    m_welcome->setFont(welcomeStyle().font());
    m_deck->setDeckHeight(wide ? wideDeckHeight : narrowDeckHeight);
    // A new page of plain boxes receives the parts; the old page, emptied of them, goes once the
    // events already queued for it are delivered.
    QWidget *page = wide ? widePage() : columnPage();
    for (QWidget *part : {m_topBar, m_greeting, m_studioCard, m_showcase})
        part->show();
    // takeWidget hands the old page back without deleting it.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(page);
    // The scroll area paints its page by default; the screen's grey shows through instead.
    page->setAutoFillBackground(false);
    m_anchor->restore();
}

QWidget *HomeContent::columnPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("columnHome"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *hero = new QWidget;
    auto *heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(kNarrowSide, 16, kNarrowSide, 8);
    heroLayout->setSpacing(22);
    heroLayout->addWidget(m_topBar);
    heroLayout->addWidget(m_greeting);
    // Each section is capped at sectionMaxWidth and centred by CenteredMaxWidth.
    column->addWidget(new CenteredMaxWidth(hero, sectionMaxWidth));
    auto *card = new QWidget;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(kNarrowSide, 16, kNarrowSide, 16);
    cardLayout->addWidget(m_studioCard);
    column->addWidget(new CenteredMaxWidth(card, sectionMaxWidth));
    auto *showcase = new QWidget;
    auto *showcaseLayout = new QVBoxLayout(showcase);
    showcaseLayout->setContentsMargins(kNarrowSide, 16, kNarrowSide, 0);
    showcaseLayout->addWidget(m_showcase);
    column->addWidget(new CenteredMaxWidth(showcase, sectionMaxWidth));
    // The end of the list scrolls clear of the bottom navigation bar.
    column->addSpacing(120);
    column->addStretch(1);
    // The column layout has no wide block, so resizeEvent stops sizing the block of the page that
    // is being dropped.
    m_wideBlock = nullptr;
    return page;
}

QWidget *HomeContent::widePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("wideHome"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(40, 20, 40, 40);
    auto *content = new QWidget;
    content->setMaximumWidth(wideMaxWidth);
    // With zero-stretch spaces on both sides and stretch 1 on the content, the content grows up to
    // wideMaxWidth and the spare width is split evenly, which centres it.
    outer->addStretch(0);
    outer->addWidget(content, 1);
    outer->addStretch(0);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    auto *block = new QWidget;
    m_wideBlock = block;
    // This sets the starting height from the current size; resizeEvent keeps it up to date after
    // that.
    block->setMinimumHeight(std::max(0, height() - 100));
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->setSpacing(40);
    auto *left = new QVBoxLayout;
    left->setSpacing(24);
    left->addWidget(m_greeting);
    left->addWidget(m_studioCard);
    // The greeting and card column and the showcase share the row's width in a 5 to 6 ratio.
    row->addLayout(left, 5);
    row->addWidget(m_showcase, 6);
    blockLayout->addLayout(row);
    blockLayout->addStretch(1);
    column->addWidget(block);
    column->addStretch(1);
    return page;
}

QWidget *HomeContent::buildTopBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("homeTopBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // On tablets the side navigation shows the brand (followWindow).
    QLabel *brand =
        label(QStringLiteral("TAMSU") + amberDot(), TextStyle{24, QFont::Black, AppColors::ink, 1});
    brand->setObjectName(QStringLiteral("homeBrand"));
    // Without word wrap the brand stays on one line.
    brand->setWordWrap(false);
    m_brand = brand;
    row->addWidget(brand);
    row->addStretch(1);
    // The bell is always built with its dot shown.
    auto *bell = new IconTile(QStringLiteral(":/assets/icons/bell.svg"), true);
    bell->setObjectName(QStringLiteral("homeBell"));
    bell->setAccessibleName(QStringLiteral("Notifications"));
    // Clicks on the bell and the avatar are passed on as the page's own signals.
    connect(bell, &QAbstractButton::clicked, this, &HomeContent::bellRequested);
    m_bell = bell;
    row->addWidget(bell);
    auto *avatar = new AvatarTile;
    avatar->setObjectName(QStringLiteral("homeAvatar"));
    avatar->setAccessibleName(QStringLiteral("Account"));
    connect(avatar, &QAbstractButton::clicked, this, &HomeContent::avatarRequested);
    m_avatar = avatar;
    row->addWidget(avatar);
    return bar;
}

QWidget *HomeContent::buildGreeting()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The greeting is computed from the hour once, when it is built.
    m_greetingLine = label(greetingLine(), TextStyle{12, QFont::ExtraBold, AppColors::amber, 2});
    m_greetingLine->setObjectName(QStringLiteral("greetingLine"));
    // The welcome line stays empty until refreshProfile fills it; rich text is needed for its line
    // break and amber dot.
    m_welcome = label(QString(), welcomeStyle());
    m_welcome->setObjectName(QStringLiteral("welcome"));
    m_welcome->setTextFormat(Qt::RichText);
    column->addWidget(m_greetingLine);
    column->addWidget(m_welcome);
    return box;
}

QWidget *HomeContent::buildStudioCard()
{
    auto *card = new StudioCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // Left alignment keeps the chip at its fixed size instead of being stretched across the card.
    column->addWidget(new Chip, 0, Qt::AlignLeft);
    column->addSpacing(16);
    QLabel *title = label(QStringLiteral("What will you\ncreate today?"),
                          TextStyle{26, QFont::ExtraBold, AppColors::ink});
    title->setObjectName(QStringLiteral("studioCardTitle"));
    column->addWidget(title);
    column->addSpacing(10);
    column->addWidget(
        label(QStringLiteral("Turn your ideas into AI-generated images — from a text prompt or a "
                             "reference photo."),
              TextStyle{14, QFont::Normal, AppColors::textSecondary}));
    column->addSpacing(22);
    auto *start = new CardButton(QStringLiteral("Start TAMSU Studio"),
                                 QStringLiteral(":/assets/icons/bolt.svg"), true, card);
    start->setObjectName(QStringLiteral("startButton"));
    connect(start, &QAbstractButton::clicked, this, &HomeContent::startRequested);
    m_startButton = start;
    column->addWidget(start);
    auto *google = new CardButton(QStringLiteral("Connect Google account"),
                                  QStringLiteral(":/assets/google_icon.svg"), false, card);
    google->setObjectName(QStringLiteral("googleButton"));
    connect(google, &QAbstractButton::clicked, this, &HomeContent::googleRequested);
    // The Google button follows a 12-pixel spacing; refresh finds that spacer just before the
    // button and resizes it.
    m_googleButton = google;
    column->addSpacing(12);
    column->addWidget(google);
    return card;
}

TextStyle HomeContent::welcomeStyle() const
{
    // Arrange applies this size again after each change of layout, giving 44 when wide and 34
    // otherwise.
    return TextStyle{m_wide ? 44.0 : 34.0, QFont::ExtraBold, AppColors::ink, -0.5};
}

QWidget *HomeContent::buildShowcaseSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("showcaseSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(
        label(QStringLiteral("SHOWCASE"), TextStyle{12, QFont::ExtraBold, AppColors::amber, 2}));
    column->addWidget(label(QStringLiteral("Made with tamsu") + amberDot(),
                            TextStyle{24, QFont::ExtraBold, AppColors::ink}));
    column->addWidget(label(QStringLiteral("Drag to browse the deck."),
                            TextStyle{13, QFont::Normal, AppColors::textSecondary}));
    // The deck's room for its cards' shadows reaches up behind the hint.
    column->addSpacing(14 - ShowcaseCardStack::overflow().top());
    // The deck's height here follows m_wide as it stands during construction; arrange sets it
    // again for the real layout.
    auto *deck = new ShowcaseCardStack(m_wide ? wideDeckHeight : narrowDeckHeight, std::chrono::seconds(4));
    deck->setObjectName(QStringLiteral("showcaseDeck"));
    deck->setAccessibleName(QStringLiteral("Showcase"));
    m_deck = deck;
    column->addWidget(deck);
    column->addStretch(1);
    return section;
}

void HomeContent::refresh()
{
    const bool show = m_controller.showGoogleButton();
    // Nothing changes unless the button's visibility must flip: it is hidden but should show, or
    // it shows but should be hidden.
    if (m_googleButton->isHidden() == show) {
        m_googleButton->setVisible(show);
        // The spacing above the button goes with it.
        if (auto *column = qobject_cast<QVBoxLayout *>(m_googleButton->parentWidget()->layout())) {
            const int index = column->indexOf(m_googleButton);
            if (QSpacerItem *gap = column->itemAt(index - 1)->spacerItem())
                gap->changeSize(0, show ? 12 : 0);
            // Invalidating makes the layout take in the spacer's new size.
            column->invalidate();
        }
    }
}

void HomeContent::refreshProfile()
{
    const ProfileSnapshot::Ptr &snapshot = ProfileState::notifier().value();
    const std::optional<QString> first = snapshot->effectiveFirstName();
    // An absent or empty first name gives "user".
    const QString name = first && !first->isEmpty() ? *first : QStringLiteral("user");
    // The name is escaped because the label renders rich text; "Ana" gives "Welcome,<br>Ana"
    // followed by the amber dot.
    m_welcome->setText(QStringLiteral("Welcome,<br>") + name.toHtmlEscaped() + amberDot());
    m_avatar->setProfile(snapshot->initial(), snapshot->profilePhotoUrl().value_or(QString()));
}

// ---- IconTile ----

IconTile::IconTile(const QString &icon, bool showDot, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_showDot(showDot)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    // The focus ring uses the same 12 radius as the tile's corners.
    FocusRing::attach(this, 12);
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const int iconSize = 20;
    painter.drawPixmap(QPointF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0),
                       svgIcon(m_icon, iconSize, AppColors::ink));
    if (m_showDot) {
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(AppColors::amber);
        // The 8-pixel dot sits 5 pixels from the top and right edges, ringed in white.
        painter.drawEllipse(QRectF(width() - 13, 5, 8, 8));
    }
}

// ---- AvatarTile ----

AvatarTile::AvatarTile(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    FocusRing::attach(this, 12);
    setFont(Theme::font(16, QFont::Bold));
    new DropShadow(this, AppColors::accentShadow(12, 4), 12);
}

void AvatarTile::setProfile(const QString &initial, const QString &photoUrl)
{
    m_initial = initial;
    // A new request starts only when the address changes, so repeated calls with the same address
    // keep the current photo; an empty address clears the photo and leaves the initial.
    if (photoUrl != m_photoUrl) {
        m_photoUrl = photoUrl;
        m_photo = QImage();
        m_loading = !photoUrl.isEmpty();
        if (m_loading) {
            if (!m_network)
                m_network = new QNetworkAccessManager(this);
            QNetworkRequest request{QUrl(photoUrl)};
            request.setTransferTimeout(15000);
            QNetworkReply *reply = m_network->get(request);
            connect(reply, &QNetworkReply::finished, this, [this, reply, photoUrl] {
                // The reply is deleted later even when its answer is dropped.
                reply->deleteLater();
                // An answer for an address that is no longer the profile's is dropped.
                if (photoUrl != m_photoUrl)
                    return;
                QImage image;
                // A failed request or unreadable data leaves a null image, so the initial is
                // painted.
                if (reply->error() == QNetworkReply::NoError)
                    image.loadFromData(reply->readAll());
                m_photo = image;
                m_loading = false;
                update();
            });
        }
    }
    // This repaint covers a changed initial when the address stays the same.
    update();
}

void AvatarTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    painter.setClipPath(clip);
    painter.fillRect(rect(), AppColors::amber);
    if (!m_photo.isNull()) {
        // Scaling to the device pixel size with expansion covers the tile: at ratio 2 a 200 by 100
        // photo becomes 160 by 80 against an 80 by 80 target.
        const QImage scaled = m_photo.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation);
        // The source rectangle crops the centre; in that example it starts at x = (160 - 80) / 2 =
        // 40, y = 0.
        const QRectF source((scaled.width() - width() * devicePixelRatioF()) / 2,
                            (scaled.height() - height() * devicePixelRatioF()) / 2,
                            width() * devicePixelRatioF(), height() * devicePixelRatioF());
        painter.drawImage(QRectF(rect()), scaled, source);
        // A loaded photo replaces the initial completely.
        return;
    }
    painter.setPen(AppColors::ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}

} // namespace tamsu
