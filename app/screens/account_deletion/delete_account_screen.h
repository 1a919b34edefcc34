#pragma once

#include "screens/account_deletion/delete_account_controller.h"

#include <QCoro/QCoroTask>

#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;

namespace tamsu {

class AppBottomNav;
class ContentButton;

// Deletes the signed-in user's account: a warning, the word "DELETE" typed, a final
// confirmation, the backend call, then the sign-in screen with no page below it. A page of the
// navigation that belongs to no tab.
class DeleteAccountScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;
    static constexpr std::chrono::milliseconds kFadeIn{600};
    static constexpr std::chrono::milliseconds kSuccessSnack{3000};
    static constexpr std::chrono::milliseconds kSignInFade{250};

    explicit DeleteAccountScreen(QWidget *parent = nullptr);

    DeleteAccountController &controller() const { return *m_controller; }
    // The page inside the navigation frame (top bar and body).
    QWidget *page() const { return m_page; }
    AppBottomNav *navigation() const { return m_navigation; }
    QLineEdit *confirmField() const { return m_confirm; }
    QLabel *fieldError() const { return m_fieldError; }
    QLabel *errorBox() const { return m_errorText; }
    ContentButton *deleteButton() const { return m_delete; }
    ContentButton *cancelButton() const { return m_cancel; }
    qreal fadeOpacity() const;

    // "Delete My Account": validates, asks for the final confirmation, then deletes.
    QCoro::Task<> handleDeleteAccount();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildForm();
    QWidget *buildDangerBox();
    void refresh();
    void showFieldError(const std::optional<QString> &message);
    void onDeleted(const QString &message);
    void closePage();

    DeleteAccountController *m_controller;
    QWidget *m_page;
    AppBottomNav *m_navigation;
    QWidget *m_body;
    QWidget *m_form;
    QLineEdit *m_confirm;
    QLabel *m_fieldError;
    QWidget *m_errorBox;
    QLabel *m_errorText;
    ContentButton *m_delete;
    ContentButton *m_cancel;
    QGraphicsOpacityEffect *m_fade;
    QVariantAnimation m_fadeAnimation;
};

} // namespace tamsu
