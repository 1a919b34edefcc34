/*
 * Makes a throw-away self-signed certificate by running the openssl command in a temporary folder,
 * then reads back the PEM key and certificate it wrote into Qt objects. Any step that fails yields
 * no value.
 */
#include "support/test_certificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace tamsu::test {

std::optional<TestCertificate> TestCertificate::make(const QStringList &names)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = dir.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    // Asks for an unencrypted (-nodes) P-256 key valid for two days, with the names joined by
    // commas into one subjectAltName extension.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=tamsu-test"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + names.join(u','), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certificatePath});
    // Waits at most 30 seconds; a timeout or a nonzero exit gives no certificate.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Both files are read here, before the temporary folder is removed as dir goes out of scope.
    TestCertificate made{QSslCertificate(certificateFile.readAll(), QSsl::Pem),
                         QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
    if (made.certificate.isNull() || made.key.isNull())
        return std::nullopt;
    return made;
}

} // namespace tamsu::test
