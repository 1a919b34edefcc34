#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

namespace tamsu {

// Read access to the web engine's one cookie store: the cookies that would be sent
// to an address, in the store's order.
class CookieSource {
public:
    virtual ~CookieSource() = default;
    virtual QList<QNetworkCookie> cookiesFor(const QUrl &url) const = 0;
};

} // namespace tamsu
