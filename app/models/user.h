#pragma once

#include "models/json_value.h"

#include <QString>

#include <optional>

namespace tamsu {

// The signed-in user as the backend describes them.
class User {
public:
    User() = default;
    User(QString name, std::optional<QString> email);

    // Reads a user object of a backend reply; raises JsonShapeError when a key has the wrong type.
    static User fromJson(const Json &object);

    const QString &name() const { return m_name; }
    const std::optional<QString> &email() const { return m_email; }

private:
    QString m_name;
    std::optional<QString> m_email;
};

// The decoded reply of the home-data call.
class HomeScreenResponse {
public:
    explicit HomeScreenResponse(User user);

    // Raises JsonShapeError when the reply is malformed.
    static HomeScreenResponse fromJson(const Json &reply);

    const User &user() const { return m_user; }

private:
    User m_user;
};

} // namespace tamsu
