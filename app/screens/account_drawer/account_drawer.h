#pragma once

#include "screens/account_drawer/account_drawer_controller.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;

namespace tamsu {

class ListRow;
class PageStack;

// The header's 48 by 48 avatar: the profile photo once loaded, else the initial on amber.
class DrawerAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    explicit DrawerAvatar(QWidget *parent = nullptr);
    void setPhoto(const std::optional<QImage> &photo);
    void setInitial(const QString &initial);
    bool showsPhoto() const { return m_photo.has_value(); }
    const QString &initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QImage> m_photo;
    QString m_initial;
};

// The home screen's end drawer: a 300-wide white panel with the profile header and the
// account actions (My Profile, Terms & Conditions, Privacy Policy, Delete Account, Sign Out).
// It refreshes the profile when it opens and follows ProfileState.
class AccountDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr std::chrono::milliseconds kSignInFade{300};

    explicit AccountDrawer(const QString &userName, QWidget *parent = nullptr);

    AccountDrawerController &controller() const { return *m_controller; }
    DrawerAvatar *avatar() const { return m_avatar; }
    QLabel *nameLine() const { return m_name; }
    QLabel *emailLine() const { return m_email; }
    ListRow *row(const QString &label) const;

    // Pushes the profile screen over the page stack and awaits its result (true after a save).
    static QCoro::Task<std::optional<bool>> openMyProfile(PageStack *stack);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshHeader();
    void refreshSignOut();
    QCoro::Task<> loadPhoto(QString url);
    void closeDrawer();
    PageStack *stack() const;
    bool mounted() const;

    AccountDrawerController *m_controller;
    DrawerAvatar *m_avatar;
    QLabel *m_name;
    QLabel *m_email;
    ListRow *m_signOut;
    QString m_photoAddress;
};

} // namespace tamsu
