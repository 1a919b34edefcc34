#pragma once

#include "platform/web/cookie_source.h"

#include <QHash>

namespace tamsu::test {

// A cookie store whose answer per host the test sets.
class FakeCookieSource : public CookieSource {
public:
    void set(const QString &host, QList<QNetworkCookie> cookies)
    {
        m_cookies.insert(host, std::move(cookies));
    }
    QList<QNetworkCookie> cookiesFor(const QUrl &url) const override { return m_cookies.value(url.host()); }

private:
    QHash<QString, QList<QNetworkCookie>> m_cookies;
};

// Cookies of the given names, each with the value "v".
inline QList<QNetworkCookie> cookiesNamed(const QStringList &names)
{
    QList<QNetworkCookie> cookies;
    for (const QString &name : names)
        cookies.append(QNetworkCookie(name.toUtf8(), "v"));
    return cookies;
}

} // namespace tamsu::test
