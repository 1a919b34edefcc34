/*
 * Checks the shape of backend user replies and home-data replies, but keeps only the user's name
 * and email; the other keys are read only so that a wrong type raises JsonShapeError.
 */
#include "models/user.h"

namespace tamsu {

User::User(QString name, std::optional<QString> email)
    : m_name(std::move(name))
    , m_email(std::move(email))
{
}

User User::fromJson(const Json &object)
{
    if (!object.is_object())
        throw JsonShapeError("unexpected reply: the user is not an object");
    json::requireInteger(object, "id");
    for (const char *key :
         {"first_name", "last_name", "username", "profile_photo_url", "email_verified_at"}) {
        json::optionalText(object, key);
    }
    // A missing or null name becomes the empty text.
    return User(json::optionalText(object, "name").value_or(QString()), json::optionalText(object, "email"));
}

HomeScreenResponse::HomeScreenResponse(User user)
    : m_user(std::move(user))
{
}

HomeScreenResponse HomeScreenResponse::fromJson(const Json &reply)
{
    // The nested data.user object is checked first, so its error comes before any error about
    // success or message.
    const Json &user = json::requireObject(json::requireObject(reply, "data"), "user");
    json::requireBool(reply, "success");
    json::requireText(reply, "message");
    return HomeScreenResponse(User::fromJson(user));
}

} // namespace tamsu
