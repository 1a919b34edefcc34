#pragma once

#include "screens/sign_in/account_screen_timing.h"

#include <QVariantAnimation>
#include <QWidget>

namespace tamsu {

// The launch screen: the product's title card, shown while its controller decides where the
// user goes; it then replaces itself by the home screen or the sign-in screen.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
    explicit SplashScreen(const AccountScreenTiming &timing, QWidget *parent = nullptr);
    ~SplashScreen() override;

    static constexpr int kEntranceMs = 2000;
    static constexpr int kHeartMs = 800;

    // The entrance's progress, 0 to 1 over its 2 s run.
    qreal entranceProgress() const;
    // Ends the entrance and the heart's growth at once (pictures of the finished card).
    void finishEntrance();
    QString versionLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void navigateToHome(const QString &name);
    void navigateToSignIn(bool startAtUsername);

    AccountScreenTiming m_timing;
    SplashController *m_controller;
    QVariantAnimation m_mainController;
    QVariantAnimation m_heart;
};

} // namespace tamsu
