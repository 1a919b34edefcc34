#pragma once

#include <QList>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tamsu {

// What the in-app browser's network recovery talks to: the DNS-over-HTTPS resolvers, in the
// order they are asked, and the domains whose names some providers fail to resolve.
struct NetworkSettings {
    QList<QUrl> dohResolvers;
    // Domain suffixes of the problematic hosts ("google.com" takes the domain and every name
    // under it); a host that contains "usercontent" is problematic too.
    QStringList problematicDomains;
    // Trusted besides the system's certificate authorities (tests: the local servers' own).
    QList<QSslCertificate> extraCaCertificates;

    // The built-in settings.
    static NetworkSettings builtIn();
    // The settings in force: the built-in ones unless a test replaced them.
    static NetworkSettings current();
    // Test seam, reachable from no user setting: replaces the settings for screens built from
    // now on; nothing restores the built-in ones.
    static void overrideForTests(std::optional<NetworkSettings> settings);
};

// A host name that the provider's resolver may fail to resolve.
bool isProblematicDomain(const QString &host, const QStringList &problematicDomains);

} // namespace tamsu
