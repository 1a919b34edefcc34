/*
 * Holds the drawer's logic without widgets: static helpers choose the header's name and letter and
 * build site addresses from the API base URL, while open and signOut start coroutines against
 * ApiService that write into the shared ProfileState. After each await a coroutine checks a
 * QPointer to the controller and the mounted callback, so nothing is emitted once either is gone.
 */
#include "screens/account_drawer/account_drawer_controller.h"

#include "models/json_value.h"
#include "models/profile_state.h"
#include "platform/url_opener.h"
#include "services/api_service.h"

#include <QPointer>

namespace tamsu {

AccountDrawerController::AccountDrawerController(const QString &userName, QObject *parent)
    : QObject(parent)
    , m_userName(userName)
{
}

QString AccountDrawerController::headerName(const ProfileSnapshot &profile, const QString &userName)
{
    const QString display = profile.displayName();
    if (!display.isEmpty())
        return display;
    if (!userName.isEmpty())
        return userName;
    return QStringLiteral("TAMSU member");
}

QString AccountDrawerController::headerInitial(const ProfileSnapshot &profile, const QString &userName)
{
    const QString initial = profile.initial();
    // A profile initial of "U" counts as no real initial, so the user name gets the chance to
    // supply one.
    if (initial != QLatin1String("U"))
        return initial;
    return userName.isEmpty() ? QStringLiteral("U") : upperInitial(userName);
}

QUrl AccountDrawerController::siteAddress(const QString &path)
{
    QUrl site(ApiService::baseUrl());
    QString base = site.path();
    // Example: a base path "/v1/api" becomes "/v1", and the path "/privacy" then gives
    // "/v1/privacy"; a base path without the suffix is kept whole.
    if (base.endsWith(QLatin1String("/api")))
        base.chop(4);
    site.setPath(base + path);
    // The base URL's query and fragment would otherwise stay on every page address.
    site.setQuery(QString());
    site.setFragment(QString());
    return site;
}

void AccountDrawerController::open()
{
    // Seeding first puts the user name into ProfileState before the request goes out.
    ProfileState::seed(m_userName);
    loadProfile();
}

void AccountDrawerController::openExternal(const QString &path, const QString &wording)
{
    if (!UrlOpener::instance().openUrl(siteAddress(path)) && mounted())
        Q_EMIT snackRequested(QStringLiteral("Could not open ") + wording);
}

void AccountDrawerController::signOut()
{
    if (m_signingOut)
        return;
    m_signingOut = true;
    // Emitting before the request lets listeners see signingOut() as true at once.
    Q_EMIT changed();
    signOutTask();
}

QCoro::Task<> AccountDrawerController::loadProfile()
{
    // The QPointer becomes null if the controller is destroyed during the await.
    QPointer self(this);
    const ProfileResult result = co_await ApiService::getProfile();
    if (!self || !mounted() || !result.success || !result.data.is_object())
        co_return;
    const Json &user = json::member(result.data, "user");
    // A missing or non-object "user" member is passed on as an empty object.
    ProfileState::updateFromUserJson(user.is_object() ? user : Json::object());
}

QCoro::Task<> AccountDrawerController::signOutTask()
{
    QPointer self(this);
    co_await ApiService::logout();
    // The session is gone whatever happened; the profile goes with it even when the drawer
    // closed meanwhile.
    ProfileState::clear();
    if (!self || !mounted())
        co_return;
    Q_EMIT signedOut();
}

} // namespace tamsu
