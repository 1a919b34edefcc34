/*
 * Holds the account-deletion state and runs the backend call as a coroutine that keeps running
 * after deleteAccount returns. deleteAccount sets the busy flag, clears any old error and emits
 * changed, then starts deleteTask. On success the task emits deleted and leaves the busy flag set.
 * On failure it stores a message, clears the flag and emits changed again.
 */
#include "screens/account_deletion/delete_account_controller.h"

#include "services/api_service.h"

#include <QPointer>

#include <exception>

namespace tamsu {

DeleteAccountController::DeleteAccountController(QObject *parent)
    : QObject(parent)
{
}

std::optional<QString> DeleteAccountController::validateConfirmation(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Confirmation is required");
    if (text.toUpper() == QLatin1String(kWord))
        return std::nullopt;
    return QStringLiteral("Please type DELETE to confirm");
}

void DeleteAccountController::deleteAccount(const QString &confirmation)
{
    // A second call while a request is still pending is dropped, not queued.
    if (m_isDeleting)
        return;
    m_isDeleting = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    deleteTask(confirmation.toUpper());
}

QCoro::Task<> DeleteAccountController::deleteTask(QString confirmation)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        auto request = ApiService::deleteAccount(confirmation);
        const DeleteAccountResult result = co_await std::move(request);
        // After the await, the controller may have been destroyed or the screen left. Both checks
        // run before any member or signal is touched.
        if (!self || !mounted())
            co_return;
        if (result.success) {
            Q_EMIT deleted(result.message.isEmpty() ? QStringLiteral("Account deleted successfully")
                                                    : result.message);
            co_return;
        }
        failure = result.message.isEmpty() ? QStringLiteral("Failed to delete account") : result.message;
    } catch (const std::exception &) {
        failure = QStringLiteral("An error occurred. Please try again.");
    }
    if (!self || !mounted())
        co_return;
    m_errorMessage = failure;
    m_isDeleting = false;
    Q_EMIT changed();
}

} // namespace tamsu
