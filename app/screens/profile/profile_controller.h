#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tamsu {

// The profile screen's state and operations, without widgets: the two name fields as the view
// edits them, the read-only e-mail and mobile, the current photo address, a chosen photo or a
// removal not saved yet, and the load and save against the backend (both refresh ProfileState).
// Destroying the controller silences every answer still pending.
class ProfileController : public QObject {
    Q_OBJECT
public:
    // Shown for an e-mail or mobile that is missing or empty.
    static inline const QString kNone = QStringLiteral("—");

    explicit ProfileController(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &mobile() const { return m_mobile; }
    const std::optional<QString> &photoUrl() const { return m_photoUrl; }
    const std::optional<QString> &pickedPhoto() const { return m_pickedPhoto; }
    bool removePhoto() const { return m_removePhoto; }
    // The first name's message after the last save attempt ("First name is required"), if any.
    const std::optional<QString> &firstNameError() const { return m_firstNameError; }

    const QString &firstNameText() const { return m_firstNameText; }
    void setFirstNameText(const QString &text);
    const QString &lastNameText() const { return m_lastNameText; }
    void setLastNameText(const QString &text);

    // The read-only rows' texts: the value, or "—" when it is missing or empty.
    static QString shownOrNone(const std::optional<QString> &value);
    // The avatar's letter: the first character of the trimmed first-name text in upper case, or
    // "U" when that text is blank.
    QString avatarInitial() const;
    // The photo sheet offers "Remove current photo": a photo is chosen or the profile has one.
    bool canRemovePhoto() const;
    // The message for a first name, or nothing when it is acceptable.
    static std::optional<QString> validateFirstName(const QString &text);

    // Answers whether the screen is still shown; continuations stop when it is not.
    void setMountedCheck(std::function<bool()> mounted) { m_mounted = std::move(mounted); }

    // Fetches the profile and fills the fields (set-up).
    void loadProfile();
    // Validates the first name and sends the names, the chosen photo or the removal.
    void save();
    // A photo file chosen for the next save; it replaces a removal.
    void setPickedPhoto(const QString &path);
    // The photo is to be removed at the next save; it replaces a chosen photo.
    void requestPhotoRemoval();

Q_SIGNALS:
    void changed();
    // The controller wrote the name texts (after a load or a save): the fields show them.
    void fieldsReplaced();
    // A floating snack bar: red when isError.
    void snackRequested(const QString &message, bool isError);
    // The profile was saved: the page closes with the result true.
    void saved();

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> saveTask();
    bool mounted() const { return !m_mounted || m_mounted(); }

    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_email;
    std::optional<QString> m_mobile;
    std::optional<QString> m_photoUrl;
    std::optional<QString> m_pickedPhoto;
    bool m_removePhoto = false;
    std::optional<QString> m_firstNameError;
    QString m_firstNameText;
    QString m_lastNameText;
    std::function<bool()> m_mounted;
};

} // namespace tamsu
