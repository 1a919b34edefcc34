/*
 * Turns a text message from the phone's page into a PhoneMessage. The text is parsed with a
 * nesting limit, anything but a JSON object is refused, and only the string values of "type", "id"
 * and "name" are kept.
 */
#include "studio/phone/phone_message.h"

#include "models/json_value.h"

namespace tamsu {

namespace {

std::optional<QString> textField(const nlohmann::json &message, const char *key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string())
        return std::nullopt;
    // A key holding a number, object, array or null counts as absent, so {"id": 7} reads as having
    // no id.
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

std::optional<PhoneMessage> readPhoneMessage(const QString &text)
{
    const std::string utf8 = text.toStdString();
    const std::optional<nlohmann::json> json = json::parseWithin<nlohmann::json>(utf8, json::kPageDepth);
    if (!json || !json->is_object())
        return std::nullopt;
    return PhoneMessage{
        .type = textField(*json, "type").value_or(QString()),
        .id = textField(*json, "id"),
        .name = textField(*json, "name"),
    };
}

} // namespace tamsu
