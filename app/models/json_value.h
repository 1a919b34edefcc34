#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tamsu {

// Decoded backend JSON. Ordered, so bodies keep their key order and replies passed on keep
// the backend's.
using Json = nlohmann::ordered_json;

// Decoded JSON without the shape a reader expects (a missing object, a value of the wrong type).
class JsonShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

QString toQString(const std::string &text);
std::string toStdString(const QString &text);

// The value under key; null when the key is absent. The object must be a JSON object.
const Json &member(const Json &object, std::string_view key);

// The object under key; raises JsonShapeError when it is missing or not an object.
const Json &requireObject(const Json &object, std::string_view key);

// Raises JsonShapeError unless the value under key is an integer (a number with a fraction
// or an exponent is not one).
void requireInteger(const Json &object, std::string_view key);

// Raises JsonShapeError unless the value under key is a boolean.
bool requireBool(const Json &object, std::string_view key);

// Raises JsonShapeError unless the value under key is a text.
QString requireText(const Json &object, std::string_view key);

// The text under key, or nothing when absent or null; raises JsonShapeError for another type.
std::optional<QString> optionalText(const Json &object, std::string_view key);

// What a web page sends (bridge arguments, page messages) is nested at most this deep.
inline constexpr int kPageDepth = 32;

// Parses JSON text nested at most `maxDepth` deep; nothing when it is not JSON or nested
// deeper. Deep values must be refused while parsing: copying, printing or comparing them
// recurses once per level and would exhaust the stack.
template <typename J> std::optional<J> parseWithin(std::string_view text, int maxDepth)
{
    struct TooDeep {};
    const auto limit = [maxDepth](int depth, typename J::parse_event_t, J &) {
        if (depth > maxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        J value = J::parse(text, limit, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const TooDeep &) {
        return std::nullopt;
    }
}

// The value's plain text form, as it reads in a log line: a text as it is, a number in
// decimal, null as "null", an object as "{key: value, ...}", a list as "[a, b]".
QString textForm(const Json &value);

} // namespace json
} // namespace tamsu
