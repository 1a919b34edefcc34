#pragma once

#include "platform/secure_store.h"

namespace tamsu {

// The secure store on the desktop's Secret Service, through QtKeychain. Never falls back
// to an unencrypted file: when no Secret Service answers, reads find nothing and writes fail.
class KeychainSecureStore : public SecureStore {
public:
    static constexpr const char *kDefaultService = "TAMSU Studio";

    explicit KeychainSecureStore(QString service = QString::fromLatin1(kDefaultService));

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<bool> write(const QString &key, const QString &value) override;
    QCoro::Task<bool> remove(const QString &key) override;

private:
    QString m_service;
};

} // namespace tamsu
