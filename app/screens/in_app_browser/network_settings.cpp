/*
 * Builds the network settings from comma-separated built-in texts, lets tests swap them through a
 * function-local static that current() prefers, and matches host names against the problematic
 * domain suffixes.
 */
#include "screens/in_app_browser/network_settings.h"

#include "config/built_in_settings.h"

namespace tamsu {

namespace {

std::optional<NetworkSettings> &testSettings()
{
    static std::optional<NetworkSettings> s_settings;
    return s_settings;
}

QStringList listSetting(const char *value)
{
    QStringList items;
    // Example: "a, ,b" gives ["a", "b"]; items are trimmed, and blank ones are dropped.
    for (const QString &item : QString::fromUtf8(value).split(u',', Qt::SkipEmptyParts)) {
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

} // namespace

NetworkSettings NetworkSettings::builtIn()
{
    NetworkSettings settings;
    // builtIn fills no extra certificates, so only the system's authorities apply unless a test
    // supplies some.
    for (const QString &resolver : listSetting(builtin::kDohResolvers))
        settings.dohResolvers << QUrl(resolver);
    settings.problematicDomains = listSetting(builtin::kProblematicDomains);
    return settings;
}

NetworkSettings NetworkSettings::current()
{
    return testSettings().value_or(builtIn());
}

void NetworkSettings::overrideForTests(std::optional<NetworkSettings> settings)
{
    testSettings() = std::move(settings);
}

bool isProblematicDomain(const QString &host, const QStringList &problematicDomains)
{
    // Both sides are lower-cased. "mail.google.com" matches "google.com"; "notgoogle.com" does
    // not, because the suffix must follow a dot or be the whole name.
    const QString name = host.toLower();
    if (name.contains(QLatin1String("usercontent")))
        return true;
    for (const QString &domain : problematicDomains) {
        const QString suffix = domain.toLower();
        if (name == suffix || name.endsWith(u'.' + suffix))
            return true;
    }
    return false;
}

} // namespace tamsu
