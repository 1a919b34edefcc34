#pragma once

#include "models/profile_snapshot.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace tamsu {

// The account drawer's state and operations, without widgets: the header's texts from the
// profile, the profile refresh when the drawer opens, the maker's pages and a sign-out that
// runs once however often it is asked for. Destroying the controller (the drawer closing)
// silences the answers still pending; a sign-out under way still ends signed out.
class AccountDrawerController : public QObject {
    Q_OBJECT
public:
    AccountDrawerController(const QString &userName, QObject *parent = nullptr);

    const QString &userName() const { return m_userName; }
    bool signingOut() const { return m_signingOut; }

    // The header's name line: the profile's display name, else the user name, else
    // "TAMSU member".
    static QString headerName(const ProfileSnapshot &profile, const QString &userName);
    // The avatar's letter: the profile's initial, unless that is "U", then the user name's first
    // character in upper case, or "U" without one.
    static QString headerInitial(const ProfileSnapshot &profile, const QString &userName);
    // The maker's web site (the backend's origin without "/api") followed by the path.
    static QUrl siteAddress(const QString &path);

    // Answers whether the drawer is still shown; continuations stop when it is not.
    void setMountedCheck(std::function<bool()> mounted) { m_mounted = std::move(mounted); }

    // Seeds the profile with the user name and refreshes it from the backend.
    void open();
    // Opens one of the maker's pages in the browser; on failure asks for the snack bar
    // "Could not open " and the wording.
    void openExternal(const QString &path, const QString &wording);
    // Signs out on the backend (always ending signed out here), empties the profile and asks
    // for the sign-in screen; a second request while one runs does nothing.
    void signOut();

Q_SIGNALS:
    void changed();
    void snackRequested(const QString &message);
    void signedOut();

private:
    QCoro::Task<> loadProfile();
    QCoro::Task<> signOutTask();
    bool mounted() const { return !m_mounted || m_mounted(); }

    QString m_userName;
    bool m_signingOut = false;
    std::function<bool()> m_mounted;
};

} // namespace tamsu
