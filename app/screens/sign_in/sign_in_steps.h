#pragma once

#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tamsu {

class CodeBoxRow;
class PrimaryButton;
class SignInController;
class Spinner;
class TextButton;
class VerifyButton;

// The phone-number step: the number field behind a fixed "+91" and the "Send OTP" button.
class SignInInputStep : public QWidget {
    Q_OBJECT
public:
    explicit SignInInputStep(SignInController &controller, QWidget *parent = nullptr);
    void refresh();

private:
    SignInController &m_controller;
    QLineEdit *m_mobileField;
    PrimaryButton *m_sendButton;
};

// The code step: six code boxes that verify on their own when full, the resend countdown, the
// "Verify" button and the way back to the number.
class SignInOtpStep : public QWidget {
    Q_OBJECT
public:
    explicit SignInOtpStep(SignInController &controller, QWidget *parent = nullptr);
    void refresh();
    void focusBox(int index);
    // The row of boxes shakes from its start.
    void shake();
    CodeBoxRow *boxes() const { return m_boxes; }

private:
    SignInController &m_controller;
    QLabel *m_sentTo;
    QLabel *m_number;
    Spinner *m_headerSpinner;
    CodeBoxRow *m_boxes;
    QLabel *m_timerIcon;
    QLabel *m_countdown;
    QLabel *m_resendingText;
    Spinner *m_resendingSpinner;
    TextButton *m_resendText;
    TextButton *m_resendArrow;
    Spinner *m_loadingSpinner;
    TextButton *m_changeNumber;
    VerifyButton *m_verifyButton;
    QVariantAnimation m_shake;
};

// The username step: the username field, "Continue" and the way back to another number.
class SignInUsernameStep : public QWidget {
    Q_OBJECT
public:
    explicit SignInUsernameStep(SignInController &controller, QWidget *parent = nullptr);
    void refresh();
    void focusField();

private:
    SignInController &m_controller;
    QLineEdit *m_usernameField;
    PrimaryButton *m_continueButton;
    TextButton *m_differentNumber;
};

} // namespace tamsu
