/*
 * Reads values out of decoded backend JSON by key, checking each value's type and turning a
 * mismatch into a JsonShapeError whose text names the key and the type it should have, and renders
 * any JSON value as text for log lines. member is the common first step of every reader: it
 * insists on an object and yields a shared null for an absent key, so the require and optional
 * readers treat an absent key and a null value alike.
 */
#include "models/json_value.h"

#include <QStringList>

namespace tamsu::json {

namespace {

// One static null lets member return a reference for an absent key without allocating anything;
// callers may keep that reference.
const Json &nullValue()
{
    static const Json s_null;
    return s_null;
}

[[noreturn]] void shapeError(std::string_view key, const char *expected)
{
    throw JsonShapeError("unexpected reply: \"" + std::string(key) + "\" must be " + expected);
}

} // namespace

QString toQString(const std::string &text)
{
    // The explicit length keeps any bytes that follow an embedded NUL character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStdString(const QString &text)
{
    return text.toStdString();
}

const Json &member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        throw JsonShapeError("unexpected reply: expected an object");
    const auto found = object.find(key);
    return found == object.end() ? nullValue() : *found;
}

const Json &requireObject(const Json &object, std::string_view key)
{
    const Json &value = member(object, key);
    if (!value.is_object())
        shapeError(key, "an object");
    return value;
}

void requireInteger(const Json &object, std::string_view key)
{
    if (!member(object, key).is_number_integer())
        shapeError(key, "an integer");
}

bool requireBool(const Json &object, std::string_view key)
{
    const Json &value = member(object, key);
    if (!value.is_boolean())
        shapeError(key, "a boolean");
    return value.get<bool>();
}

QString requireText(const Json &object, std::string_view key)
{
    const Json &value = member(object, key);
    if (!value.is_string())
        shapeError(key, "a text");
    return toQString(value.get_ref<const std::string &>());
}

std::optional<QString> optionalText(const Json &object, std::string_view key)
{
    const Json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        shapeError(key, "a text or null");
    return toQString(value.get_ref<const std::string &>());
}

QString textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return toQString(value.get_ref<const std::string &>());
    case Json::value_t::object: {
        QStringList entries;
        // Entries come in the stored order, which the ordered JSON type keeps as parsed; nested
        // texts lose their quotes, so ["a", 1] reads "[a, 1]".
        for (const auto &[key, item] : value.items())
            entries << toQString(key) + QStringLiteral(": ") + textForm(item);
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Json::value_t::array: {
        QStringList entries;
        for (const Json &item : value)
            entries << textForm(item);
        return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        // Numbers and booleans: dump writes 3.5 as "3.5" and true as "true".
        return toQString(value.dump());
    }
}

} // namespace tamsu::json
