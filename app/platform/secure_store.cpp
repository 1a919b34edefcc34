/*
 * Stores credentials in the system keychain through QtKeychain jobs awaited as coroutines, and
 * hands out one process-wide SecureStore that tests can swap. Each operation builds a job for the
 * service and key, starts it and suspends until its finished signal. It then maps the job's error
 * to nothing or false, logging the key and the error text.
 */
#include "platform/keychain_secure_store.h"

#include "platform/debug_log.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace tamsu {

namespace {

// Jobs finish inside their own signal; deleting them later keeps that emission safe.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType> using JobPtr = std::unique_ptr<JobType, LaterDeleter>;

template <typename JobType> JobPtr<JobType> makeJob(const QString &service, const QString &key)
{
    JobPtr<JobType> job(new JobType(service));
    // Auto-delete is off because the JobPtr owns the job; a job that deleted itself after
    // finishing would leave that pointer dangling.
    job->setAutoDelete(false);
    // With the fallback off, a platform without a usable keychain makes the job fail instead of
    // keeping the value somewhere less protected.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Logs the failure without the value: only the key and the store's own error text.
void logFailure(const char *operation, const QString &key, const QKeychain::Job &job)
{
    debugPrint(QStringLiteral("SecureStore - %1 \"%2\" failed: %3")
                   .arg(QLatin1String(operation), key, job.errorString()));
}

SecureStore *&replacement()
{
    static SecureStore *s_replacement = nullptr;
    return s_replacement;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(const QString &key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    job->start();
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    co_await finished;
    // A missing entry is an ordinary outcome, so it yields nothing without a log line.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        logFailure("read", key, *job);
        co_return std::nullopt;
    }
    co_return job->textData();
}

QCoro::Task<bool> KeychainSecureStore::write(const QString &key, const QString &value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    job->start();
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    co_await finished;
    if (job->error() != QKeychain::NoError) {
        logFailure("write", key, *job);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> KeychainSecureStore::remove(const QString &key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    job->start();
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    co_await finished;
    // A key that is not there is removed already.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        logFailure("remove", key, *job);
        co_return false;
    }
    co_return true;
}

SecureStore &SecureStore::instance()
{
    if (replacement())
        return *replacement();
    // Built on first use, and only while no replacement is set, then kept until exit;
    // setInstance(nullptr) returns to it.
    static const std::unique_ptr<SecureStore> s_default = std::make_unique<KeychainSecureStore>();
    return *s_default;
}

void SecureStore::setInstance(SecureStore *store)
{
    replacement() = store;
}

} // namespace tamsu
