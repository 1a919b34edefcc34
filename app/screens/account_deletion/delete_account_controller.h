#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tamsu {

// The account-deletion screen's state and its backend call, without widgets. The screen
// validates the typed word, asks for the final confirmation and then calls deleteAccount.
// Destroying the controller silences the answer still pending.
class DeleteAccountController : public QObject {
    Q_OBJECT
public:
    static constexpr auto kWord = "DELETE";

    explicit DeleteAccountController(QObject *parent = nullptr);

    // The confirmation field's message, or nothing when the text is the word in any case.
    // Blanks around the word are not forgiven.
    static std::optional<QString> validateConfirmation(const QString &text);

    bool isDeleting() const { return m_isDeleting; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // Answers whether the screen is still shown; continuations stop when it is not.
    void setMountedCheck(std::function<bool()> mounted) { m_mounted = std::move(mounted); }

    // Deletes the account with the confirmation text in upper case. On success deleted() says
    // what the snack bar shows; otherwise the error box gets the backend's message.
    void deleteAccount(const QString &confirmation);

Q_SIGNALS:
    void changed();
    void deleted(const QString &message);

private:
    QCoro::Task<> deleteTask(QString confirmation);
    bool mounted() const { return !m_mounted || m_mounted(); }

    bool m_isDeleting = false;
    std::optional<QString> m_errorMessage;
    std::function<bool()> m_mounted;
};

} // namespace tamsu
