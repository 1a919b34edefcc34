/*
 * Implements the profile controller: it loads the user's profile from the backend into its fields,
 * keeps the name texts the view edits along with a pending photo choice or removal, and sends all
 * of it in one save. Load and save run as detached coroutines. After each backend answer, a
 * coroutine stops unless the controller still exists and the screen is still mounted. Replies are
 * read through userOf and textOf, so a malformed reply gives absent values rather than an error.
 * Both paths end with changed(). A successful save also emits fieldsReplaced() and, last, saved().
 */
#include "screens/profile/profile_controller.h"

#include "models/json_value.h"
#include "models/profile_snapshot.h"
#include "models/profile_state.h"
#include "services/api_service.h"

#include <QPointer>

namespace tamsu {

namespace {

// The profile object of a reply: "data"."user" when both are objects, else an empty object.
Json userOf(const Json &data)
{
    // A reply that is not an object, or whose "user" member is not an object, falls through to an
    // empty object, so later reads always work on an object.
    if (data.is_object()) {
        const Json &user = json::member(data, "user");
        if (user.is_object())
            return user;
    }
    return Json::object();
}

// A profile value in its text form; nothing when missing, null, a list or an object.
std::optional<QString> textOf(const Json &user, const char *key)
{
    const Json &value = json::member(user, key);
    // Scalars go through json::textForm. Null, lists and objects count as absent, so, for example,
    // a null e-mail later shows as kNone.
    if (value.is_null() || value.is_object() || value.is_array())
        return std::nullopt;
    return json::textForm(value);
}

} // namespace

ProfileController::ProfileController(QObject *parent)
    : QObject(parent)
{
}

void ProfileController::setFirstNameText(const QString &text)
{
    // Setting the text the controller already holds emits nothing, so echoing the field's own edit
    // causes no rebuild.
    if (text == m_firstNameText)
        return;
    m_firstNameText = text;
    Q_EMIT changed();
}

void ProfileController::setLastNameText(const QString &text)
{
    // No changed() here: the avatar initial and the validation read only the first name.
    m_lastNameText = text;
}

QString ProfileController::shownOrNone(const std::optional<QString> &value)
{
    // An empty string is treated like a missing one; both show kNone.
    return value && !value->isEmpty() ? *value : kNone;
}

QString ProfileController::avatarInitial() const
{
    const QString name = m_firstNameText.trimmed();
    // Example: "  anna " trims to "anna" and yields upperInitial's letter, while blank or
    // whitespace-only text yields "U", the avatar's default.
    return name.isEmpty() ? QStringLiteral("U") : upperInitial(name);
}

bool ProfileController::canRemovePhoto() const
{
    // requestPhotoRemoval clears m_pickedPhoto but not m_photoUrl, so removal stays on offer until
    // a save replaces the address.
    return m_pickedPhoto || (m_photoUrl && !m_photoUrl->isEmpty());
}

std::optional<QString> ProfileController::validateFirstName(const QString &text)
{
    // Whitespace-only names fail just like empty ones.
    if (text.trimmed().isEmpty())
        return QStringLiteral("First name is required");
    return std::nullopt;
}

void ProfileController::loadProfile()
{
    loadTask();
}

void ProfileController::save()
{
    if (m_saving)
        return;
    // Stored for firstNameError(); a valid name resets it to nothing, clearing an earlier message.
    m_firstNameError = validateFirstName(m_firstNameText);
    if (m_firstNameError) {
        // No request is sent; changed() lets the view show the message.
        Q_EMIT changed();
        return;
    }
    saveTask();
}

void ProfileController::setPickedPhoto(const QString &path)
{
    // A chosen photo and a removal exclude each other, so a save never carries both;
    // requestPhotoRemoval does the reverse.
    m_pickedPhoto = path;
    m_removePhoto = false;
    Q_EMIT changed();
}

void ProfileController::requestPhotoRemoval()
{
    m_pickedPhoto.reset();
    m_removePhoto = true;
    Q_EMIT changed();
}

QCoro::Task<> ProfileController::loadTask()
{
    // The QPointer becomes null if the controller is destroyed during the request, so the check
    // after the await stops before touching freed members.
    QPointer self(this);
    const ProfileResult result = co_await ApiService::getProfile();
    if (!self || !mounted())
        co_return;
    if (result.success) {
        const Json user = userOf(result.data);
        // A load replaces both name texts, using empty text for missing names; fieldsReplaced()
        // then tells the view to copy them into its fields.
        m_firstNameText = textOf(user, "first_name").value_or(QString());
        m_lastNameText = textOf(user, "last_name").value_or(QString());
        m_email = textOf(user, "email");
        m_mobile = textOf(user, "mobile");
        m_photoUrl = textOf(user, "profile_photo_url");
        Q_EMIT fieldsReplaced();
        ProfileState::updateFromUserJson(user);
    } else {
        const QString message =
            result.message.isEmpty() ? QStringLiteral("Could not load profile") : result.message;
        Q_EMIT snackRequested(message, true);
    }
    // m_loading starts true and is cleared on success and on failure alike.
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> ProfileController::saveTask()
{
    // Set before the request goes out, so save() ignores repeats until the answer arrives.
    m_saving = true;
    Q_EMIT changed();
    // Trimmed values are sent, not the raw field texts.
    const QString firstName = m_firstNameText.trimmed();
    ProfileUpdate update;
    update.lastName = m_lastNameText.trimmed();
    update.photoFile = m_pickedPhoto;
    update.removePhoto = m_removePhoto;
    QPointer self(this);
    auto request = ApiService::updateProfile(firstName, update);
    const UpdateProfileResult result = co_await std::move(request);
    if (!self || !mounted())
        co_return;
    // Cleared before the outcome is checked, so a failed save can be retried.
    m_saving = false;
    Q_EMIT changed();
    if (!result.success) {
        const QString message =
            result.message.isEmpty() ? QStringLiteral("Could not save profile") : result.message;
        Q_EMIT snackRequested(message, true);
        co_return;
    }
    Q_EMIT snackRequested(QStringLiteral("Profile updated"), false);
    const Json user = userOf(result.data);
    // Only names present in the reply overwrite the texts. The photo address is replaced even when
    // missing, which leaves it absent. The pending choice and removal are then cleared.
    if (const auto first = textOf(user, "first_name"))
        m_firstNameText = *first;
    if (const auto last = textOf(user, "last_name"))
        m_lastNameText = *last;
    m_photoUrl = textOf(user, "profile_photo_url");
    m_pickedPhoto.reset();
    m_removePhoto = false;
    Q_EMIT fieldsReplaced();
    Q_EMIT changed();
    ProfileState::updateFromUserJson(user);
    // saved() comes last, after the fields, the view and ProfileState are all updated.
    Q_EMIT saved();
}

} // namespace tamsu
