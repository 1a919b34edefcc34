#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <optional>

namespace tamsu::test {

// A self-signed certificate and its key, made for the run with the openssl tool. `names`
// become its subject alternative names ("DNS:host.test", "IP:127.0.0.1"); a client that
// trusts the certificate itself accepts it for those names only.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    static std::optional<TestCertificate> make(const QStringList &names);
};

} // namespace tamsu::test
