/*
 * Builds the deletion page from a top bar, a width-capped scrolling form and the app navigation,
 * and turns taps into the controller's flow. handleDeleteAccount validates the typed word and
 * shows any field error. It then opens a final alert that a tap outside cannot dismiss, and calls
 * deleteAccount only when the answer is true and the screen is still mounted. The controller's
 * changed signal drives refresh, which copies the busy flag and error message into the buttons and
 * error box. deleted leads to onDeleted, which shows a success snack bar and replaces the whole
 * stack with the sign-in screen.
 */
#include "screens/account_deletion/delete_account_screen.h"

#include "screens/home/app_nav_tabs.h"
#include "screens/sign_in/sign_in_screen.h"
#include "ui/alert_dialog.h"
#include "ui/app_colors.h"
#include "ui/centered_max_width.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "widgets/app_nav_frame.h"
#include "widgets/content_widgets.h"
#include "widgets/mounted.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace tamsu {

namespace {

const QColor kDangerBackground = QColor::fromRgba(0xFFFEF2F2);
const QColor kDangerBorder = QColor::fromRgba(0xFFFECACA);
const QColor kDangerText = QColor::fromRgba(0xFF991B1B);
// The tint sits behind the warning icon in the danger box and in the final alert.
const QColor kDangerTint = QColor::fromRgba(0x1FEF4444);
const QColor kDeleteRed = QColor::fromRgba(0xFFEF4444);

QString confirmStyle()
{
    // The 40 px left padding leaves room for LeadingIcon, which sits at x 12 and is 22 wide. The
    // [invalid="true"] rule reacts to the property that showFieldError sets, giving an invalid
    // field the same red 2 px border as a focused one.
    return QStringLiteral("QLineEdit { background: #FFFFFF; border: 1px solid %1; border-radius: 12px;"
                          " padding: 0 14px 0 40px; min-height: 50px; font-size: 16px; font-weight: 600;"
                          " letter-spacing: 3px; color: %2; }"
                          "QLineEdit:focus { border: 2px solid %3; }"
                          "QLineEdit[invalid=\"true\"] { border: 2px solid %3; }")
        .arg(AppColors::border.name(), AppColors::ink.name(), kDeleteRed.name());
}

// The field's leading text icon, painted over its left padding.
class LeadingIcon : public QWidget {
public:
    explicit LeadingIcon(QWidget *parent)
        : QWidget(parent)
    {
        // Clicks pass through to the line edit beneath, so tapping the icon still reaches the
        // field.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The 50 px height matches the field's min-height in confirmStyle.
        setGeometry(12, 0, 22, 50);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The 20 px icon is centred vertically: at height 50 it starts at y 15.
        paintOutlineIcon(painter, OutlineIcon::text, QRectF(0, (height() - 20) / 2.0, 20, 20),
                         AppColors::textMuted);
    }
};

} // namespace

DeleteAccountScreen::DeleteAccountScreen(QWidget *parent)
    : QWidget(parent)
    , m_controller(new DeleteAccountController(this))
    , m_page(new QWidget(this))
{
    setObjectName(QStringLiteral("deleteAccountScreen"));
    // After its request returns, the controller asks this screen whether it is still shown before
    // changing state or emitting.
    m_controller->setMountedCheck([this] { return isMounted(this); });

    auto *pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(buildTopBar());

    m_form = buildForm();
    // resizeEvent derives the form's margins from this wrapper's width, not from the form's.
    m_body = new CenteredMaxWidth(m_form, kMaxWidth);
    QScrollArea *scroll = pageScrollArea(m_body);
    pageLayout->addWidget(scroll, 1);

    // The body fades in once, as the page opens.
    m_fade = new QGraphicsOpacityEffect(scroll);
    // Starting at 0 keeps the body invisible until the animation delivers its first value.
    m_fade->setOpacity(0);
    scroll->setGraphicsEffect(m_fade);
    m_fadeAnimation.setStartValue(0.0);
    m_fadeAnimation.setEndValue(1.0);
    m_fadeAnimation.setDuration(int(kFadeIn.count()));
    m_fadeAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fadeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_fade->setOpacity(value.toReal()); });
    // Once finished, the effect is disabled so painting no longer goes through it. fadeOpacity
    // then reports 1.0 rather than the effect's last value.
    connect(&m_fadeAnimation, &QVariantAnimation::finished, this, [this] { m_fade->setEnabled(false); });
    m_fadeAnimation.start();

    // The navigation: beside the page on tablets, the bar below it on phones.
    m_navigation = new AppBottomNav(AppNavTab::none);
    openChosenTabs(m_navigation);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppNavFrame(m_navigation, m_page), 1);
    layout->addWidget(m_navigation);

    // Every state change in the controller is mirrored through refresh; there is no other path
    // from controller to widgets.
    connect(m_controller, &DeleteAccountController::changed, this, &DeleteAccountScreen::refresh);
    connect(m_controller, &DeleteAccountController::deleted, this, &DeleteAccountScreen::onDeleted);
    // Called once here so the buttons start enabled and the error box starts hidden, matching the
    // controller's initial state.
    refresh();
}

qreal DeleteAccountScreen::fadeOpacity() const
{
    return m_fade->isEnabled() ? m_fade->opacity() : 1.0;
}

QWidget *DeleteAccountScreen::buildTopBar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 14, 16, 10);
    ContentButton *back = backTileButton();
    connect(back, &QAbstractButton::clicked, this, &DeleteAccountScreen::closePage);
    row->addWidget(back);
    QLabel *title = textLabel(QStringLiteral("Delete Account"), {18, QFont::Bold, AppColors::ink});
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    // A spacer as wide as the back button balances the row, so the stretched title is centred on
    // the whole bar and not just on the space beside the button.
    row->addSpacing(back->width());
    return bar;
}

QWidget *DeleteAccountScreen::buildDangerBox()
{
    auto *box = new RoundedPanel(kDangerBackground, kDangerBorder, 16);
    box->setObjectName(QStringLiteral("dangerBox"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(new TintedIcon(OutlineIcon::warning, kDeleteRed, kDangerTint, 40, 22, 12));
    heading->addWidget(textLabel(QStringLiteral("Danger Zone"), {18, QFont::Bold, kDeleteRed}), 1);
    column->addLayout(heading);
    column->addWidget(
        textLabel(QStringLiteral("You are about to permanently delete your account. This action:"),
                  {14, QFont::Medium, kDangerText}, true));
    for (const QString &line :
         {QStringLiteral("Cannot be undone"), QStringLiteral("Will delete all your generated images"),
          QStringLiteral("Will cancel your active subscription"),
          QStringLiteral("Will remove all your account data")}) {
        // Each consequence gets its own row: a cross icon and a wrapping label that takes the
        // remaining width.
        auto *item = new QHBoxLayout;
        item->setSpacing(8);
        item->addWidget(new TintedIcon(OutlineIcon::cross, kDeleteRed, Qt::transparent, 18, 16, 0));
        item->addWidget(textLabel(line, {14, QFont::Normal, kDangerText}, true), 1);
        column->addLayout(item);
    }
    return box;
}

QWidget *DeleteAccountScreen::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(12);
    column->addWidget(buildDangerBox());
    column->addSpacing(12);
    column->addWidget(
        textLabel(QStringLiteral("Type \"DELETE\" to Confirm"), {15, QFont::Bold, AppColors::ink}));

    m_confirm = new QLineEdit;
    m_confirm->setObjectName(QStringLiteral("confirmField"));
    m_confirm->setPlaceholderText(QStringLiteral("DELETE"));
    m_confirm->setAccessibleName(QStringLiteral("Type DELETE to confirm"));
    m_confirm->setStyleSheet(confirmStyle());
    // The hint only asks input methods for capitals. Lower-case text still reaches validation,
    // which accepts the word in any case.
    m_confirm->setInputMethodHints(Qt::ImhUppercaseOnly);
    // Parented to the field, so it is drawn over the field's left padding and destroyed with it.
    new LeadingIcon(m_confirm);
    // Pressing Return runs the same flow as the delete button. The returned task is started and
    // not awaited.
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] { handleDeleteAccount(); });
    column->addWidget(m_confirm);
    m_fieldError = textLabel(QString(), {12.5, QFont::Medium, kDeleteRed});
    m_fieldError->setObjectName(QStringLiteral("confirmError"));
    // Stays hidden until showFieldError is given a message.
    m_fieldError->hide();
    column->addWidget(m_fieldError);

    // Shown only while the controller holds an error message; refresh toggles it.
    m_errorBox = new RoundedPanel(kDangerBackground, kDangerBorder, 12);
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(14, 12, 14, 12);
    errorRow->setSpacing(10);
    errorRow->addWidget(new TintedIcon(OutlineIcon::errorCircle, kDeleteRed, Qt::transparent, 20, 20, 0), 0,
                        Qt::AlignTop);
    m_errorText = textLabel(QString(), {14, QFont::Medium, kDangerText}, true);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorBox);

    ContentButton::Look red;
    red.background = kDeleteRed;
    // The disabled colours apply while refresh disables the button during a request.
    red.disabledBackground = Theme::dangerDisabled;
    red.foreground = Qt::white;
    red.disabledForeground = Qt::white;
    red.radius = 14;
    red.height = 54;
    red.text = {16, QFont::Bold, Qt::white};
    m_delete = new ContentButton(QStringLiteral("Delete My Account"), OutlineIcon::bin, red);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    connect(m_delete, &QAbstractButton::clicked, this, [this] { handleDeleteAccount(); });
    column->addSpacing(8);
    column->addWidget(m_delete);

    ContentButton::Look outlined;
    outlined.background = Qt::transparent;
    outlined.foreground = AppColors::textSecondary;
    outlined.border = AppColors::border;
    outlined.radius = 14;
    outlined.height = 52;
    outlined.text = {15, QFont::DemiBold, AppColors::textSecondary};
    m_cancel = new ContentButton(QStringLiteral("Cancel"), std::nullopt, outlined);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel and the top bar's back button both go through closePage and its mounted check.
    connect(m_cancel, &QAbstractButton::clicked, this, &DeleteAccountScreen::closePage);
    column->addWidget(m_cancel);
    column->addStretch(1);
    return form;
}

void DeleteAccountScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A margin of 5 % of the available width on every side, at least 20.
    const int margin = std::max(20, qRound(0.05 * m_body->width()));
    m_form->layout()->setContentsMargins(margin, margin, margin, margin);
}

void DeleteAccountScreen::refresh()
{
    const bool deleting = m_controller->isDeleting();
    // The delete button shows progress, and neither it nor Cancel accepts taps. This lasts until a
    // failure clears the busy flag; on success the flag stays set and the page is replaced.
    m_delete->setLoading(deleting);
    m_delete->setEnabled(!deleting);
    m_cancel->setEnabled(!deleting);
    const std::optional<QString> &error = m_controller->errorMessage();
    // An absent message clears the text as well as hiding the box, so a stale error never
    // reappears.
    m_errorText->setText(error.value_or(QString()));
    m_errorBox->setVisible(error.has_value());
}

void DeleteAccountScreen::showFieldError(const std::optional<QString> &message)
{
    m_fieldError->setText(message.value_or(QString()));
    m_fieldError->setVisible(message.has_value());
    // Changing the dynamic property alone does not restyle the field. Unpolish and polish make the
    // style sheet re-evaluate the [invalid] selector.
    m_confirm->setProperty("invalid", message.has_value());
    m_confirm->style()->unpolish(m_confirm);
    m_confirm->style()->polish(m_confirm);
}

QCoro::Task<> DeleteAccountScreen::handleDeleteAccount()
{
    // Ignores repeated taps and Return presses while a request is pending.
    if (m_controller->isDeleting())
        co_return;
    const std::optional<QString> invalid = DeleteAccountController::validateConfirmation(m_confirm->text());
    // Valid input passes nullopt here, which clears any earlier field error.
    showFieldError(invalid);
    PageStack *stack = PageStack::of(this);
    // Without a page stack there is nowhere to open the dialog, so a valid word also ends the flow
    // here.
    if (invalid || !stack)
        co_return;
    Alert alert;
    alert.icon = QIcon(outlineIconPixmap(OutlineIcon::warning, kDeleteRed, 24, devicePixelRatioF()));
    alert.iconBackground = kDangerTint;
    alert.title = QStringLiteral("Final Confirmation");
    alert.message =
        QStringLiteral("This action is IRREVERSIBLE. All your data, subscriptions, and generated content "
                       "will be permanently deleted.\n\nAre you absolutely sure?");
    alert.actions = {AlertAction{QStringLiteral("Cancel"), false, AppColors::textSecondary},
                     AlertAction{QStringLiteral("Delete Forever"), true, Qt::white, kDeleteRed}};
    DialogOptions options;
    // A tap outside does not close the dialog.
    options.barrierDismissible = false;
    QPointer self(this);
    Route *dialog = AlertDialog::open(stack, alert, options);
    auto asking = dialog->resultAs<bool>();
    const std::optional<bool> answer = co_await std::move(asking);
    // While the dialog was open, the screen may have been destroyed or taken off the stack. An
    // empty answer or false also stops here.
    if (!self || !isMounted(this) || answer != true)
        co_return;
    // The text is read again after the dialog. The controller upper-cases it before sending.
    m_controller->deleteAccount(m_confirm->text());
}

void DeleteAccountScreen::onDeleted(const QString &message)
{
    PageStack *stack = PageStack::of(this);
    // Without a stack, both the success message and the navigation are skipped.
    if (!stack)
        return;
    SnackBar bar;
    bar.text = message;
    bar.background = AppColors::success;
    bar.icon = QIcon(outlineIconPixmap(OutlineIcon::check, Qt::white, 24, devicePixelRatioF()));
    bar.duration = kSuccessSnack;
    // The snack bar goes through the stack rather than this screen, because the next line removes
    // every page, including this one.
    stack->showSnackBar(bar);
    stack->replaceAll(new SignInScreen(false), PageTransition::fade(kSignInFade));
}

void DeleteAccountScreen::closePage()
{
    // A tap that arrives after the screen has left its stack does nothing.
    if (PageStack *stack = PageStack::of(this); stack && isMounted(this))
        stack->requestBack();
}

void DeleteAccountScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole screen, including the navigation area, is filled with the page's background
    // colour.
    painter.fillRect(rect(), Theme::deletePage);
}

} // namespace tamsu
