#pragma once

#include "screens/sign_in/account_screen_timing.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace tamsu {

class AppBottomNav;
class AppNavFrame;
class CookieSource;
class EndDrawer;
class HomeContent;
class HomeController;
class StudioSurface;

// The page a signed-in user works from: the home content and, once the studio has been started,
// the studio surface as the second page of a two-page stack. Both pages stay built, so the studio
// keeps its page while the home content shows; it is only told that it is inactive. The session
// is checked at opening, every 60 s, on resume and before the studio opens; an expired session
// shows one "Session Expired" dialog and signs the user out.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(const QString &name, QWidget *parent = nullptr);
    // The timing's clock drives the periodic session check; the cookies default to the web
    // engine's shared store.
    HomeScreen(const QString &name, const AccountScreenTiming &timing, const CookieSource *cookies = nullptr,
               QWidget *parent = nullptr);
    ~HomeScreen() override;

    const QString &name() const { return m_name; }
    HomeController &controller() const { return *m_controller; }
    HomeContent *content() const { return m_content; }
    // Null until the studio is first started; never replaced after that.
    StudioSurface *studioSurface() const;
    AppBottomNav *navigation() const { return m_navigation; }
    AppNavFrame *frame() const { return m_frame; }
    // The page shown: 0 the home content, 1 the studio.
    int shownPage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void showLoadingNotice();
    QCoro::Task<> showSessionExpiredAndLogout(QString message);
    QCoro::Task<> openGoogleLoginWebView();
    void openNotifications();
    void openAccountDrawer();
    void openSignIn();

    QString m_name;
    AccountScreenTiming m_timing;
    HomeController *m_controller;
    QStackedWidget *m_pages;
    HomeContent *m_content;
    QPointer<StudioSurface> m_surface;
    AppBottomNav *m_navigation;
    AppNavFrame *m_frame;
    EndDrawer *m_drawer;
    QPointer<QWidget> m_drawerPanel;
};

} // namespace tamsu
