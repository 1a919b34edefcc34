/*
 * Keeps the process-wide profile in one ProfileNotifier whose changed signal fires only when a
 * different snapshot object is set. A test can swap in its own notifier through a static pointer
 * that is consulted on every call. Updates made through create or copyWith produce new objects, so
 * they notify even when the contents have not changed.
 */
#include "models/profile_state.h"

namespace tamsu {

namespace {

ProfileNotifier *&replacement()
{
    static ProfileNotifier *s_replacement = nullptr;
    return s_replacement;
}

std::optional<QString> textOf(const Json &object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    // Non-text values are stored as their text form, so the number 42 becomes "42".
    return json::textForm(*found);
}

} // namespace

ProfileNotifier::ProfileNotifier(QObject *parent)
    : QObject(parent)
    , m_value(ProfileSnapshot::empty())
{
}

void ProfileNotifier::setValue(ProfileSnapshot::Ptr snapshot)
{
    if (snapshot == m_value)
        return;
    m_value = std::move(snapshot);
    notify();
}

void ProfileNotifier::notify()
{
    Q_EMIT changed();
}

ProfileNotifier &ProfileState::notifier()
{
    if (replacement())
        return *replacement();
    static ProfileNotifier s_notifier;
    return s_notifier;
}

void ProfileState::setInstance(ProfileNotifier *notifier)
{
    replacement() = notifier;
}

void ProfileState::seed(const QString &name)
{
    const ProfileSnapshot::Ptr &current = notifier().value();
    if (current->name().value_or(QString()).isEmpty())
        notifier().setValue(current->copyWith(name));
}

void ProfileState::updateFromUserJson(const Json &user)
{
    if (!user.is_object()) {
        // This is a fresh empty snapshot, not clear's shared one, so listeners are told even when
        // the profile was already empty.
        notifier().setValue(ProfileSnapshot::create({}));
        return;
    }
    notifier().setValue(ProfileSnapshot::create({
        .name = textOf(user, "name"),
        .firstName = textOf(user, "first_name"),
        .lastName = textOf(user, "last_name"),
        .email = textOf(user, "email"),
        .mobile = textOf(user, "mobile"),
        .profilePhotoUrl = textOf(user, "profile_photo_url"),
    }));
}

void ProfileState::clear()
{
    notifier().setValue(ProfileSnapshot::empty());
}

} // namespace tamsu
