#pragma once

#include "models/json_value.h"
#include "models/profile_snapshot.h"

#include <QObject>

namespace tamsu {

// Holds the current profile snapshot and tells listeners when another snapshot is set.
class ProfileNotifier : public QObject {
    Q_OBJECT
public:
    explicit ProfileNotifier(QObject *parent = nullptr);

    const ProfileSnapshot::Ptr &value() const { return m_value; }
    // Notifies unless the snapshot is the very object already held.
    void setValue(ProfileSnapshot::Ptr snapshot);

Q_SIGNALS:
    void changed();

private:
    void notify();

    ProfileSnapshot::Ptr m_value;
};

// The process-wide observable profile that the greeting, the avatar and the account header show.
class ProfileState {
public:
    ProfileState() = delete;

    // The process-wide notifier, created on first use with the empty snapshot.
    static ProfileNotifier &notifier();
    // Replaces the notifier (tests); null restores the process-wide one. Not owned.
    static void setInstance(ProfileNotifier *notifier);

    // Gives the profile a name when it has none yet (none or the empty text).
    static void seed(const QString &name);
    // Replaces the profile with the six profile keys of a user object (text forms; absent or
    // null keys become none).
    static void updateFromUserJson(const Json &user);
    static void clear();
};

} // namespace tamsu
