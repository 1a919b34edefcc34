#pragma once

#include "screens/sign_in/account_screen_timing.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QScrollArea;
class QVBoxLayout;

namespace tamsu {

class BrandHeader;
class HandleBar;
class SignInInputStep;
class SignInOtpStep;
class SignInUsernameStep;

// The sign-in screen: the three steps of its controller in one page, in a narrow layout (a light
// sheet under the brand header) or, from 900 wide, a split one (brand panel beside the step).
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSplitWidth = 900;
    static constexpr int kEntranceMs = 800;

    explicit SignInScreen(bool startAtUsername, QWidget *parent = nullptr);
    SignInScreen(bool startAtUsername, const AccountScreenTiming &timing, QWidget *parent = nullptr);
    ~SignInScreen() override;

    bool startAtUsername() const;
    SignInController &controller() const { return *m_controller; }
    // The split layout: at least 900 wide.
    bool isSplit() const { return width() >= kSplitWidth; }
    // The entrance animation's progress, 0 to 1.
    qreal entranceProgress() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildBrandPanel();
    void refresh();
    void showStep();
    void relayout();
    void switchLayout(bool split);
    void playEntrance();
    void applyEntrance();
    QWidget *entranceTarget() const;
    void showSnack(const QString &text, bool isError);
    void openHome(const QString &name);
    void openSplash();

    AccountScreenTiming m_timing;
    SignInController *m_controller;
    BrandHeader *m_header;
    QWidget *m_brandPanel = nullptr;
    QWidget *m_sheet;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    HandleBar *m_handle;
    SignInInputStep *m_inputStep;
    SignInOtpStep *m_otpStep;
    SignInUsernameStep *m_usernameStep;
    QWidget *m_shownStep = nullptr;
    QVariantAnimation m_anim;
    QPointer<QGraphicsOpacityEffect> m_fadeEffect;
    std::optional<bool> m_layoutSplit;
};

} // namespace tamsu
