#pragma once

#include "services/api_results.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tamsu {

// The signed-in session on this computer: the token (kept in memory once read, the secure
// store behind it), the user record and the remembered sign-in in the preference store.
class ApiSessionStore {
public:
    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<> setToken(QString token);
    // Forgets the token and the user record.
    QCoro::Task<> clearAllData();
    QCoro::Task<> setUserData(Json record);
    QCoro::Task<std::optional<Json>> getUserData();
    QCoro::Task<SavedCredentials> getSavedCredentials();

private:
    std::optional<QString> m_tokenCache;
    // Counts token writes and clears, so a slow store read cannot bring back a replaced token.
    quint64 m_tokenGeneration = 0;
};

} // namespace tamsu
