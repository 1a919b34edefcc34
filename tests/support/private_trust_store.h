#pragma once

#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace tamsu::test {

// Lets a test make the system's certificate store trust certificates of its own without
// touching the machine's: the process moves into private user and mount namespaces, where
// the system's certificate folder can be replaced for this process alone. Qt's default TLS
// configuration then trusts what the test put there, through the same on-demand lookup it
// uses for the real store.
class PrivateTrustStore {
public:
    // Call first thing in main, before any thread starts. Empty when the process now has
    // namespaces of its own, else why not (the tests that need them skip then).
    static QString enter();
    // Why enter() failed, or empty when it did not.
    static const QString &unavailable();

    // Replaces the system's certificate folder, for this process, with one that holds only
    // `trusted`. False (with the reason in `error`) when it cannot.
    bool trustOnly(const QList<QSslCertificate> &trusted, QString *error);

private:
    QTemporaryDir m_folder;
};

} // namespace tamsu::test
