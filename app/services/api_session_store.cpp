/*
 * Holds the signed-in session across two stores. The token is written to the secure store, is read
 * back from it with the preference store as a fallback under the same key, and is cached in memory
 * once found. The user record is kept as JSON text in the preference store, and saved credentials
 * are read only while the remember-me flag is true. setToken and clearAllData raise
 * m_tokenGeneration before they await, so a getToken suspended in its store read detects the
 * change and leaves the newer cache untouched.
 */
#include "services/api_session_store.h"

#include "platform/preference_store.h"
#include "platform/secure_store.h"

namespace tamsu {

namespace {

// The same key names are used in both stores, so a token or credential found only in the
// preference store is still picked up.
const QString kTokenKey = QStringLiteral("auth_token");
const QString kUserDataKey = QStringLiteral("user_data");
const QString kRememberMeKey = QStringLiteral("remember_me");
const QString kSavedUsernameKey = QStringLiteral("saved_username");
const QString kSavedPasswordKey = QStringLiteral("saved_password");

} // namespace

QCoro::Task<std::optional<QString>> ApiSessionStore::getToken()
{
    // Copies made explicit: GCC 12 moves from a member named in a co_return.
    if (m_tokenCache)
        co_return std::optional<QString>(m_tokenCache);
    // Taken before the await. For example, getToken reads generation 0 and suspends; setToken("b")
    // raises it to 1 and caches "b"; the read then returns the old "a", the generations differ,
    // and "b" is returned.
    const quint64 generation = m_tokenGeneration;
    std::optional<QString> token = co_await SecureStore::instance().read(kTokenKey);
    if (!token)
        token = PreferenceStore::instance().getString(kTokenKey);
    if (generation != m_tokenGeneration)
        co_return std::optional<QString>(m_tokenCache);
    // A token absent from both stores leaves the cache empty, so the next call reads the stores
    // again.
    m_tokenCache = token;
    co_return token;
}

QCoro::Task<> ApiSessionStore::setToken(QString token)
{
    // Raised before the cache write and the awaited store write, so reads already in flight cannot
    // override this token.
    ++m_tokenGeneration;
    m_tokenCache = token;
    co_await SecureStore::instance().write(kTokenKey, token);
}

QCoro::Task<> ApiSessionStore::clearAllData()
{
    ++m_tokenGeneration;
    m_tokenCache.reset();
    co_await SecureStore::instance().remove(kTokenKey);
    // The remember-me flag and the saved credentials are not touched here.
    PreferenceStore::instance().remove(kTokenKey);
    PreferenceStore::instance().remove(kUserDataKey);
}

QCoro::Task<> ApiSessionStore::setUserData(Json record)
{
    PreferenceStore::instance().setString(kUserDataKey, json::toQString(record.dump()));
    co_return;
}

QCoro::Task<std::optional<Json>> ApiSessionStore::getUserData()
{
    const std::optional<QString> text = PreferenceStore::instance().getString(kUserDataKey);
    if (!text)
        co_return std::nullopt;
    // A record that does not decode to an object is treated as missing rather than stopping
    // whoever reads it.
    Json record = Json::parse(json::toStdString(*text), nullptr, false);
    if (!record.is_object())
        co_return std::nullopt;
    co_return record;
}

QCoro::Task<SavedCredentials> ApiSessionStore::getSavedCredentials()
{
    // Anything but true gives the default, empty credentials without touching either store.
    if (PreferenceStore::instance().getBool(kRememberMeKey) != true)
        co_return SavedCredentials{};
    std::optional<QString> username = co_await SecureStore::instance().read(kSavedUsernameKey);
    if (!username)
        username = PreferenceStore::instance().getString(kSavedUsernameKey);
    std::optional<QString> password = co_await SecureStore::instance().read(kSavedPasswordKey);
    if (!password)
        password = PreferenceStore::instance().getString(kSavedPasswordKey);
    // A missing username or password becomes an empty string, while remembered stays true.
    co_return SavedCredentials{true, username.value_or(QString()), password.value_or(QString())};
}

} // namespace tamsu
