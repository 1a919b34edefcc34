#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace tamsu {

// The first character of text in upper case, a character outside the Basic Multilingual Plane
// (an emoji, a historic script) whole rather than half of it; empty for the empty text.
QString upperInitial(const QString &text);

// An immutable view of the signed-in user's profile. Snapshots are shared by pointer and
// compared by identity: two snapshots are the same only when they are the same object.
class ProfileSnapshot {
public:
    using Ptr = std::shared_ptr<const ProfileSnapshot>;

    struct Fields {
        std::optional<QString> name = std::nullopt;
        std::optional<QString> firstName = std::nullopt;
        std::optional<QString> lastName = std::nullopt;
        std::optional<QString> email = std::nullopt;
        std::optional<QString> mobile = std::nullopt;
        std::optional<QString> profilePhotoUrl = std::nullopt;
    };

    static Ptr create(Fields fields);
    // The one shared empty snapshot (every field none).
    static const Ptr &empty();

    const std::optional<QString> &name() const { return m_fields.name; }
    const std::optional<QString> &firstName() const { return m_fields.firstName; }
    const std::optional<QString> &lastName() const { return m_fields.lastName; }
    const std::optional<QString> &email() const { return m_fields.email; }
    const std::optional<QString> &mobile() const { return m_fields.mobile; }
    const std::optional<QString> &profilePhotoUrl() const { return m_fields.profilePhotoUrl; }

    // The first name to greet with: the trimmed first name, else the first word of the name.
    std::optional<QString> effectiveFirstName() const;
    // One upper-case letter for an avatar; "U" when there is nothing to take it from.
    QString initial() const;
    // The trimmed name, else first and last name joined; may be empty.
    QString displayName() const;
    // A new snapshot with the given name and this one's other fields.
    Ptr copyWith(std::optional<QString> name) const;

private:
    explicit ProfileSnapshot(Fields fields);

    Fields m_fields;
};

} // namespace tamsu
