/*
 * Classifies address strings by prefix, or by a host or scheme that QUrl parses and that is then
 * lower-cased. Invalid addresses yield an empty host or scheme, which matches none of the scheme
 * lists.
 */
#include "studio/app/studio_addresses.h"

#include "config/built_in_settings.h"

#include <QStringList>
#include <QUrl>

namespace tamsu {

namespace {

QString hostOf(const QString &address)
{
    const QUrl url(address);
    return url.isValid() ? url.host().toLower() : QString();
}

QString schemeOf(const QString &address)
{
    const QUrl url(address);
    return url.isValid() ? url.scheme().toLower() : QString();
}

} // namespace

bool isGeminiUrl(const std::optional<QString> &address)
{
    if (!address)
        return false;
    // Appending "/" to the origin keeps an address whose host merely extends the origin's host
    // from matching.
    return address->toLower().startsWith(QString::fromUtf8(builtin::kGeminiOrigin).toLower() + u'/');
}

QString googleSignInUrl(const QString &address)
{
    // The whole address is percent-encoded as the query value, with only the unreserved characters
    // and !*'() left as they are. For example, "a b&c" becomes "a%20b%26c".
    return QStringLiteral("https://") + QString::fromUtf8(builtin::kGoogleAccountsHost) +
           QStringLiteral("/ServiceLogin?continue=") +
           QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral("!*'()")));
}

bool isAuthPopupUrl(const std::optional<QString> &address)
{
    // Having no address, or an empty one, counts as a popup.
    if (!address || address->isEmpty())
        return true;
    if (address->toLower().startsWith(QLatin1String("about:blank")))
        return true;
    const QString host = hostOf(*address);
    return host == QString::fromUtf8(builtin::kGoogleAccountsHost).toLower() ||
           host == QString::fromUtf8(builtin::kYoutubeAccountsHost).toLower();
}

QString siteOf(const std::optional<QString> &address)
{
    if (!address)
        return {};
    QString host = hostOf(*address);
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    const QStringList labels = host.split(u'.');
    if (labels.size() >= 3)
        return labels.sliced(labels.size() - 2).join(u'.');
    return host;
}

bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}

bool isSafeExternalAddress(const QString &address)
{
    static const QStringList schemes{QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("sms")};
    // schemeOf lower-cases the scheme, so "MAILTO:x" matches as well.
    return schemes.contains(schemeOf(address));
}

bool isViewableAddress(const QString &address)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                     QStringLiteral("data"), QStringLiteral("blob")};
    return schemes.contains(schemeOf(address));
}

} // namespace tamsu
