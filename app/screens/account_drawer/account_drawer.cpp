/*
 * Builds the account panel shown in the end drawer. It has a header with avatar, name and email,
 * rows for the profile, legal pages and account deletion, and a sign-out row. The header follows
 * ProfileState's notifier. The avatar photo loads asynchronously and is applied only if its
 * address is still current. Rows that open pages find the page stack behind the drawer first, then
 * close the drawer, then push. The controller opens external links and signs out, reporting back
 * through changed, snackRequested and signedOut, and it continues after awaits only while
 * mounted() holds.
 */
#include "screens/account_drawer/account_drawer.h"

#include "models/profile_state.h"
#include "screens/account_deletion/delete_account_screen.h"
#include "screens/profile/my_profile_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "ui/app_colors.h"
#include "ui/end_drawer.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "utils/network_image.h"
#include "widgets/content_widgets.h"
#include "widgets/mounted.h"
#include "widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tamsu {

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::divider.name()));
    return line;
}

} // namespace

// ---- avatar ----

DrawerAvatar::DrawerAvatar(QWidget *parent)
    : QWidget(parent)
    , m_initial(QStringLiteral("U"))
{
    setFixedSize(kSize, kSize);
}

void DrawerAvatar::setPhoto(const std::optional<QImage> &photo)
{
    // A null image counts as no photo, so paintEvent falls back to the initial on the amber box.
    m_photo = photo && !photo->isNull() ? photo : std::nullopt;
    update();
}

void DrawerAvatar::setInitial(const QString &initial)
{
    m_initial = initial;
    update();
}

void DrawerAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    // One rounded shape with 14 px corners both clips the photo and fills the fallback box.
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    if (m_photo) {
        painter.setClipPath(shape);
        // Expanding keeps the aspect ratio, fills the whole box and lets the clip cut the centred
        // overflow. For example, a 3:2 photo in a 60×60 box scales to 90×60 and is drawn from x
        // −15.
        const QSizeF scaled = QSizeF(m_photo->size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(
            QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled),
            *m_photo);
        return;
    }
    painter.fillPath(shape, AppColors::amber);
    painter.setFont(TextStyle{20, QFont::Bold, AppColors::ink}.font());
    painter.setPen(AppColors::ink);
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}

// ---- drawer ----

AccountDrawer::AccountDrawer(const QString &userName, QWidget *parent)
    : QWidget(parent)
    , m_controller(new AccountDrawerController(userName, this))
{
    setObjectName(QStringLiteral("accountDrawer"));
    setFixedWidth(kWidth);
    // Controller work that finishes after an await continues only while this drawer is open, still
    // shown and over a live page.
    m_controller->setMountedCheck([this] { return mounted(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 18);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 8, 20, 18);
    header->setSpacing(14);
    m_avatar = new DrawerAvatar;
    header->addWidget(m_avatar);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_name = textLabel(QString(), {17, QFont::Bold, AppColors::ink});
    m_name->setObjectName(QStringLiteral("drawerName"));
    m_email = textLabel(QString(), {13, QFont::Normal, AppColors::textSecondary});
    m_email->setObjectName(QStringLiteral("drawerEmail"));
    // A minimum width of 1 lets the labels shrink inside the fixed-width drawer instead of
    // widening it; refreshHeader elides their text itself.
    for (QLabel *label : {m_name, m_email})
        label->setMinimumWidth(1);
    lines->addWidget(m_name);
    lines->addWidget(m_email);
    header->addLayout(lines, 1);
    column->addLayout(header);
    column->addWidget(divider());
    QLabel *section = textLabel(QStringLiteral("ACCOUNT"), {11.5, QFont::Bold, AppColors::amber, 1.2});
    section->setContentsMargins(20, 18, 20, 6);
    column->addWidget(section);

    const ListRow::Look amber{AppColors::amber, AppColors::amberTint, AppColors::ink, true};
    const ListRow::Look grey{AppColors::textSecondary, AppColors::tile, AppColors::ink, true};
    QColor dangerTint = AppColors::danger;
    dangerTint.setAlphaF(0.1);
    const ListRow::Look red{AppColors::danger, dangerTint, AppColors::danger, true};

    auto *profile = new ListRow(OutlineIcon::person, QStringLiteral("My Profile"), amber, this);
    connect(profile, &QAbstractButton::clicked, this, [this] {
        // The stack is resolved while the drawer is still open, and the saved pointer is used
        // after closing it.
        PageStack *pages = stack();
        closeDrawer();
        if (pages)
            openMyProfile(pages);
    });
    auto *terms = new ListRow(OutlineIcon::document, QStringLiteral("Terms & Conditions"), grey, this);
    connect(terms, &QAbstractButton::clicked, this, [this] {
        m_controller->openExternal(QStringLiteral("/terms"), QStringLiteral("terms & conditions"));
    });
    auto *privacy = new ListRow(OutlineIcon::privacy, QStringLiteral("Privacy Policy"), grey, this);
    connect(privacy, &QAbstractButton::clicked, this, [this] {
        m_controller->openExternal(QStringLiteral("/privacy"), QStringLiteral("privacy policy"));
    });
    auto *remove = new ListRow(OutlineIcon::bin, QStringLiteral("Delete Account"), red, this);
    connect(remove, &QAbstractButton::clicked, this, [this] {
        // Resolved before closing, as with the profile row; a missing stack means the drawer
        // closes and nothing is pushed.
        PageStack *pages = stack();
        closeDrawer();
        if (pages)
            pages->push(new DeleteAccountScreen, PageTransition::platformDefault());
    });
    for (ListRow *row : {profile, terms, privacy, remove})
        column->addWidget(row);
    column->addStretch(1);
    column->addWidget(divider());

    const ListRow::Look quiet{AppColors::textMuted, AppColors::tile, AppColors::ink, true};
    m_signOut = new ListRow(OutlineIcon::logout, QStringLiteral("Sign Out"), quiet, this);
    // Connected straight to the controller. refreshSignOut then blocks further taps on this row.
    connect(m_signOut, &QAbstractButton::clicked, m_controller, &AccountDrawerController::signOut);
    column->addWidget(m_signOut);
    QLabel *footer = textLabel(QStringLiteral("TAMSU · Weaving the future of fashion"),
                               {11, QFont::Medium, AppColors::textMuted, 0.6});
    footer->setAlignment(Qt::AlignHCenter);
    footer->setContentsMargins(20, 10, 20, 0);
    column->addWidget(footer);

    // Every profile change redraws the header, which may also start a new photo load.
    connect(&ProfileState::notifier(), &ProfileNotifier::changed, this, &AccountDrawer::refreshHeader);
    connect(m_controller, &AccountDrawerController::changed, this, &AccountDrawer::refreshSignOut);
    // Controller messages appear as red snack bars.
    connect(m_controller, &AccountDrawerController::snackRequested, this, [this](const QString &message) {
        SnackBar bar;
        bar.text = message;
        bar.background = AppColors::danger;
        showSnackBar(this, bar);
    });
    connect(m_controller, &AccountDrawerController::signedOut, this, [this] {
        // After sign-out, every page of the stack behind the drawer is replaced with the sign-in
        // screen.
        if (PageStack *pages = stack())
            pages->replaceAll(new SignInScreen(false), PageTransition::fade(kSignInFade));
    });
    m_controller->open();
    // Fills the header at once from the current snapshot instead of waiting for the first change.
    refreshHeader();
}

QSize AccountDrawer::sizeHint() const
{
    // The width is always kWidth; only the height follows the layout.
    return QSize(kWidth, QWidget::sizeHint().height());
}

ListRow *AccountDrawer::row(const QString &label) const
{
    // Searches every ListRow child for an exact label match. It returns null when none matches,
    // and the first one found when labels repeat.
    for (ListRow *candidate : findChildren<ListRow *>()) {
        if (candidate->text() == label)
            return candidate;
    }
    return nullptr;
}

void AccountDrawer::refreshHeader()
{
    const ProfileSnapshot::Ptr profile = ProfileState::notifier().value();
    const QString &userName = m_controller->userName();
    const QString name = AccountDrawerController::headerName(*profile, userName);
    // Both lines are elided to kWidth − 102 pixels. The full name stays available in the tooltip,
    // and the email line is hidden when empty.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(name, Qt::ElideRight, kWidth - 102));
    m_name->setToolTip(name);
    const QString email = profile->email().value_or(QString());
    m_email->setText(QFontMetrics(m_email->font()).elidedText(email, Qt::ElideRight, kWidth - 102));
    m_email->setVisible(!email.isEmpty());
    m_avatar->setInitial(AccountDrawerController::headerInitial(*profile, userName));
    const QString url = profile->profilePhotoUrl().value_or(QString());
    // Only a changed address clears the photo and starts a load. Repeated notifications with the
    // same address keep the shown image, and an empty address leaves the initial box.
    if (url != m_photoAddress) {
        m_photoAddress = url;
        m_avatar->setPhoto(std::nullopt);
        if (!url.isEmpty())
            loadPhoto(url);
    }
}

QCoro::Task<> AccountDrawer::loadPhoto(QString url)
{
    QPointer self(this);
    auto loading = loadNetworkImage(QUrl(url), QSize(DrawerAvatar::kSize * 3, DrawerAvatar::kSize * 3));
    const std::optional<QImage> photo = co_await std::move(loading);
    // A later refreshHeader may have changed m_photoAddress while this load was pending. Dropping
    // the stale result keeps an older photo from replacing a newer one.
    if (!self || url != m_photoAddress)
        co_return;
    // A photo that fails to load leaves the initial box.
    m_avatar->setPhoto(photo);
}

void AccountDrawer::refreshSignOut()
{
    // Acts only while signingOut is true; other changes leave the row as it is.
    if (!m_controller->signingOut())
        return;
    m_signOut->setLabel(QStringLiteral("Signing out…"));
    m_signOut->setTrailing(new Spinner(AppColors::amber, 16, 2));
    // No tap action while signing out; the controller ignores a second request as well.
    m_signOut->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_signOut->setCursor(Qt::ArrowCursor);
}

QCoro::Task<std::optional<bool>> AccountDrawer::openMyProfile(PageStack *stack)
{
    Route *route = stack->push(new MyProfileScreen, PageTransition::platformDefault());
    auto result = route->resultAs<bool>();
    // Completes with whatever the pushed route yields as a bool, or nothing.
    co_return co_await std::move(result);
}

void AccountDrawer::closeDrawer()
{
    // Does nothing when the panel is not inside an EndDrawer.
    if (EndDrawer *drawer = EndDrawer::of(this))
        drawer->close();
}

PageStack *AccountDrawer::stack() const
{
    // Inside a drawer the stack is found from the host page, not from the panel itself.
    if (EndDrawer *drawer = EndDrawer::of(this))
        return PageStack::of(drawer->host());
    return PageStack::of(this);
}

bool AccountDrawer::mounted() const
{
    // Open, over a page that is still on its stack (a sign-out replaces every page).
    const EndDrawer *drawer = EndDrawer::of(this);
    if (!drawer)
        return isMounted(this);
    // Also requires this widget to still be the drawer's panel, so a panel that has been replaced
    // stops its controller's work.
    return drawer->isOpen() && drawer->panel() == this && isMounted(drawer->host());
}

void AccountDrawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The panel is painted plain white over its whole rect.
    painter.fillRect(rect(), Qt::white);
}

} // namespace tamsu
