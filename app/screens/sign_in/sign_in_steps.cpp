/*
 * Builds the three sign-in step widgets, each a vertical column whose sides and bottom are padded
 * by kStepOverflowRoom. Each step holds a reference to the same controller. User edits and clicks
 * go straight to controller calls, and refresh() redraws the widgets from controller state
 * whenever SignInScreen relays a change. The setText helper keeps those redraws from fighting the
 * user's typing. The code step also owns the shake animation and shows or hides the countdown,
 * resend, spinner and verify controls from controller state.
 */
#include "screens/sign_in/sign_in_steps.h"

#include "screens/sign_in/sign_in_controller.h"
#include "screens/sign_in/sign_in_widgets.h"
#include "ui/app_colors.h"
#include "widgets/spinner.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tamsu {

namespace {

TextStyle titleStyle()
{
    return {30, QFont::Black, AppColors::ink, 0};
}

TextStyle lineStyle()
{
    return {15, QFont::Normal, AppColors::textSecondary, 0};
}

TextStyle fieldLabelStyle()
{
    return {13, QFont::Bold, AppColors::ink, 0};
}

QLabel *label(const QString &text, const TextStyle &style, QWidget *parent)
{
    // The cast relies on styledLabel returning a QLabel.
    return static_cast<QLabel *>(styledLabel(text, style, parent));
}

// A frameless line edit for the inside of an input box.
QLineEdit *bareField(const QString &objectName, const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setFrame(false);
    field->setFont(Theme::font(17, QFont::DemiBold));
    // The stylesheet sets the text colour, so the placeholder colour goes through the palette
    // instead.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }")
                             .arg(AppColors::ink.name()));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, AppColors::textMuted);
    field->setPalette(palette);
    return field;
}

QLabel *iconLabel(LineIcon kind, const QColor &color, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setPixmap(lineIcon(kind, color, size));
    icon->setFixedSize(size, size);
    return icon;
}

QVBoxLayout *column(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    // No top margin; the hosts in SignInScreen add the top padding and count on this side and
    // bottom room.
    layout->setContentsMargins(kStepOverflowRoom, 0, kStepOverflowRoom, kStepOverflowRoom);
    layout->setSpacing(0);
    return layout;
}

void setText(QLineEdit *field, const QString &text)
{
    // QLineEdit::setText moves the cursor to the end and clears undo, so text equal to what the
    // user just typed is left untouched.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// ---- phone-number step ----

SignInInputStep::SignInInputStep(SignInController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("inputStep"));
    auto *layout = column(this);
    layout->addWidget(label(withAmberDot(QStringLiteral("Welcome")), titleStyle(), this));
    layout->addSpacing(8);
    layout->addWidget(
        label(QStringLiteral("Enter your mobile number to sign in or create your TAMSU Studio account."),
              lineStyle(), this));
    layout->addSpacing(28);
    layout->addWidget(label(QStringLiteral("Mobile number"), fieldLabelStyle(), this));
    layout->addSpacing(8);

    auto *box = new InputBox(this);
    auto *flag = new QLabel(QStringLiteral("🇮🇳"), box);
    flag->setFont(Theme::font(18));
    box->row()->addWidget(flag);
    // "+91" is a plain label, so it is never part of the field's text.
    box->row()->addWidget(label(QStringLiteral("+91"), {16, QFont::Bold, AppColors::ink, 0}, box));
    // The country code is fixed: the arrow only shows where a picker would be.
    box->row()->addWidget(iconLabel(LineIcon::chevronDown, AppColors::textMuted, 16, box));
    auto *divider = new QFrame(box);
    divider->setFixedSize(1, 24);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    box->row()->addWidget(divider);
    m_mobileField = bareField(QStringLiteral("mobileField"), QStringLiteral("98765 43210"), box);
    // No QLineEdit max length: it would cut a paste before its non-digits are dropped.
    m_mobileField->setValidator(new DigitsValidator(SignInController::kMobileLength, m_mobileField));
    // Asks virtual keyboards for a dial pad.
    m_mobileField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The step's focus is the number field: the user types as soon as it shows.
    setFocusProxy(m_mobileField);
    box->row()->addWidget(m_mobileField, 1);
    layout->addWidget(box);
    layout->addSpacing(24);

    m_sendButton = new PrimaryButton(QStringLiteral("Send OTP"), this);
    m_sendButton->setObjectName(QStringLiteral("sendOtpButton"));
    layout->addWidget(m_sendButton);
    layout->addSpacing(16);

    // textEdited fires only on user edits, not on setText from refresh, so pushing text to the
    // controller does not loop back.
    connect(m_mobileField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_controller.setMobileText(text); });
    // Enter in the field and the button both send the code.
    connect(m_mobileField, &QLineEdit::returnPressed, this, [this] { m_controller.handleSendOtp(); });
    connect(m_sendButton, &QAbstractButton::clicked, this, [this] { m_controller.handleSendOtp(); });
    // Shows the controller's current state before the first change notification arrives.
    refresh();
}

void SignInInputStep::refresh()
{
    setText(m_mobileField, m_controller.mobileText());
    m_sendButton->setLoading(m_controller.loading());
}

// ---- code step ----

SignInOtpStep::SignInOtpStep(SignInController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("otpStep"));
    auto *layout = column(this);
    layout->addWidget(label(QStringLiteral("Verify your number."), titleStyle(), this));
    layout->addSpacing(8);
    m_sentTo = label(QString(), lineStyle(), this);
    // Plain text, because the number comes from controller input and must not be read as markup.
    m_sentTo->setTextFormat(Qt::PlainText);
    layout->addWidget(m_sentTo);
    layout->addSpacing(28);

    // The code section: its header, the boxes, the resend row.
    auto *header = new QHBoxLayout;
    auto *headerText = new QVBoxLayout;
    headerText->setSpacing(2);
    headerText->addWidget(label(QStringLiteral("Mobile OTP"), {15, QFont::Bold, AppColors::ink, 0}, this));
    m_number = label(QString(), {12, QFont::Normal, AppColors::textSecondary, 0}, this);
    m_number->setTextFormat(Qt::PlainText);
    headerText->addWidget(m_number);
    header->addLayout(headerText, 1);
    // Shown only while the controller is verifying.
    m_headerSpinner = new Spinner(AppColors::amber, 18, 2, this);
    m_headerSpinner->setObjectName(QStringLiteral("verifyingSpinner"));
    header->addWidget(m_headerSpinner, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addSpacing(14);

    m_boxes = new CodeBoxRow(this);
    layout->addWidget(m_boxes);
    layout->addSpacing(16);

    auto *resend = new QHBoxLayout;
    resend->setSpacing(6);
    // Its pixmap is set in refresh, because the icon colour depends on the countdown.
    m_timerIcon = new QLabel(this);
    m_timerIcon->setFixedSize(16, 16);
    resend->addWidget(m_timerIcon);
    m_countdown = label(QString(), {13, QFont::Normal, AppColors::textSecondary, 0}, this);
    m_countdown->setObjectName(QStringLiteral("resendCountdown"));
    m_countdown->setWordWrap(false);
    resend->addWidget(m_countdown);
    // A static label and spinner take the place of the resend buttons while a resend is running.
    m_resendingText =
        label(QStringLiteral("Resend code"), {13, QFont::Normal, AppColors::textSecondary, 0}, this);
    m_resendingText->setWordWrap(false);
    resend->addWidget(m_resendingText);
    m_resendingSpinner = new Spinner(AppColors::amber, 14, 2, this);
    resend->addWidget(m_resendingSpinner);
    m_resendText = new TextButton(QStringLiteral("Resend code"), {13, QFont::Bold, AppColors::ink, 0}, this);
    m_resendText->setObjectName(QStringLiteral("resendCode"));
    resend->addWidget(m_resendText);
    m_resendArrow = new TextButton(QStringLiteral("→"), {14, QFont::Bold, AppColors::amber, 0}, this);
    m_resendArrow->setObjectName(QStringLiteral("resendArrow"));
    resend->addWidget(m_resendArrow);
    resend->addStretch(1);
    layout->addLayout(resend);
    layout->addSpacing(16);

    m_loadingSpinner = new Spinner(AppColors::amber, 28, 3, this);
    m_loadingSpinner->setObjectName(QStringLiteral("loadingSpinner"));
    layout->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto *bottom = new QHBoxLayout;
    m_changeNumber = new TextButton(QStringLiteral("← Change number"),
                                    {14, QFont::Medium, AppColors::textSecondary, 0}, this);
    m_changeNumber->setObjectName(QStringLiteral("changeNumber"));
    bottom->addWidget(m_changeNumber, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    m_verifyButton = new VerifyButton(this);
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    bottom->addWidget(m_verifyButton);
    layout->addLayout(bottom);
    layout->addSpacing(16);

    // The shake: a linear sequence of sideways offsets with weights 1, 2, 2, 2, 1, 1.
    m_shake.setDuration(400);
    // Weights 1, 2, 2, 2, 1, 1 over ninths of 400 ms put +9 at about 44 ms, −9 at 133, +7 at 222,
    // −7 at 311, +4 at 356 and rest at 400.
    m_shake.setKeyValueAt(0, 0.0);
    m_shake.setKeyValueAt(1.0 / 9, 9.0);
    m_shake.setKeyValueAt(3.0 / 9, -9.0);
    m_shake.setKeyValueAt(5.0 / 9, 7.0);
    m_shake.setKeyValueAt(7.0 / 9, -7.0);
    m_shake.setKeyValueAt(8.0 / 9, 4.0);
    m_shake.setKeyValueAt(1, 0.0);
    connect(&m_shake, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_boxes->setOffset(value.toReal()); });

    for (int i = 0; i < CodeBoxRow::kCount; ++i) {
        // The validator drops a stray letter, yet the box still reports an edit with its
        // unchanged text; only a real change is input (an empty box would read as a deletion).
        connect(m_boxes->box(i), &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (text != m_controller.otpText(i))
                m_controller.onOtpInput(i, text);
        });
    }
    // The text and the arrow are two buttons for the same resend.
    connect(m_resendText, &QAbstractButton::clicked, this, [this] { m_controller.resend(); });
    connect(m_resendArrow, &QAbstractButton::clicked, this, [this] { m_controller.resend(); });
    connect(m_changeNumber, &QAbstractButton::clicked, this, [this] { m_controller.changeNumber(); });
    connect(m_verifyButton, &QAbstractButton::clicked, this, [this] { m_controller.verifyMobileOtp(); });
    refresh();
}

void SignInOtpStep::refresh()
{
    const QString number = m_controller.mobileNumber();
    // The code length is written into the text as 6 rather than read from kCodeLength.
    m_sentTo->setText(QStringLiteral("Enter the 6-digit code sent to +91 ") + number);
    m_number->setText(QStringLiteral("+91 ") + number);
    m_headerSpinner->setVisible(m_controller.verifying());
    for (int i = 0; i < CodeBoxRow::kCount; ++i)
        setText(m_boxes->box(i), m_controller.otpText(i));

    const int seconds = m_controller.resendSeconds();
    // The countdown shows from 1 s up. At 0 either the resending label and spinner or the resend
    // text and arrow show, never both pairs.
    const bool counting = seconds >= 1;
    m_timerIcon->setPixmap(lineIcon(LineIcon::timer, counting ? AppColors::textMuted : AppColors::ink, 16));
    m_countdown->setVisible(counting);
    // Set even while hidden, so it is current when the countdown shows.
    m_countdown->setText(QStringLiteral("Resend in %1s").arg(seconds));
    m_resendingText->setVisible(!counting && m_controller.resending());
    m_resendingSpinner->setVisible(!counting && m_controller.resending());
    m_resendText->setVisible(!counting && !m_controller.resending());
    m_resendArrow->setVisible(!counting && !m_controller.resending());

    m_loadingSpinner->setVisible(m_controller.loading());
    // The code counts as complete only when it has exactly kCodeLength characters. Verify is then
    // enabled unless a request is loading; setReady follows completeness alone.
    const bool complete = m_controller.mobileOtpVal().size() == SignInController::kCodeLength;
    m_verifyButton->setReady(complete);
    m_verifyButton->setEnabled(complete && !m_controller.loading());
}

void SignInOtpStep::focusBox(int index)
{
    m_boxes->box(index)->setFocus(Qt::OtherFocusReason);
}

void SignInOtpStep::shake()
{
    // Stopping first restarts a running shake from offset 0.
    m_shake.stop();
    m_shake.start();
}

// ---- username step ----

SignInUsernameStep::SignInUsernameStep(SignInController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("usernameStep"));
    auto *layout = column(this);
    layout->addWidget(label(withAmberDot(QStringLiteral("One last thing")), titleStyle(), this));
    layout->addSpacing(8);
    layout->addWidget(
        label(QStringLiteral("Choose a username for your TAMSU Studio account."), lineStyle(), this));
    layout->addSpacing(28);
    layout->addWidget(label(QStringLiteral("Username"), fieldLabelStyle(), this));
    layout->addSpacing(8);

    auto *box = new InputBox(this);
    box->row()->addWidget(iconLabel(LineIcon::person, AppColors::textMuted, 20, box));
    m_usernameField = bareField(QStringLiteral("usernameField"), QStringLiteral("yourname"), box);
    setFocusProxy(m_usernameField);
    // Caps the username at the controller's maximum length.
    m_usernameField->setValidator(
        new CharacterLimitValidator(SignInController::kUsernameMaximum, m_usernameField));
    box->row()->addWidget(m_usernameField, 1);
    layout->addWidget(box);
    layout->addSpacing(24);

    m_continueButton = new PrimaryButton(QStringLiteral("Continue"), this);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    layout->addWidget(m_continueButton);
    layout->addSpacing(16);
    m_differentNumber = new TextButton(QStringLiteral("← Use a different number"),
                                       {14, QFont::Medium, AppColors::textSecondary, 0}, this);
    m_differentNumber->setObjectName(QStringLiteral("differentNumber"));
    layout->addWidget(m_differentNumber, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    connect(m_usernameField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_controller.setUsernameText(text); });
    connect(m_usernameField, &QLineEdit::returnPressed, this, [this] { m_controller.saveUsername(); });
    connect(m_continueButton, &QAbstractButton::clicked, this, [this] { m_controller.saveUsername(); });
    connect(m_differentNumber, &QAbstractButton::clicked, this,
            [this] { m_controller.restartWithNewNumber(); });
    refresh();
}

void SignInUsernameStep::refresh()
{
    setText(m_usernameField, m_controller.usernameText());
    const bool loading = m_controller.loading();
    // While loading, the field and the way back are disabled and Continue shows its loading state,
    // so nothing changes under a request in flight.
    m_usernameField->setEnabled(!loading);
    m_continueButton->setLoading(loading);
    m_differentNumber->setEnabled(!loading);
}

void SignInUsernameStep::focusField()
{
    m_usernameField->setFocus(Qt::OtherFocusReason);
}

} // namespace tamsu
