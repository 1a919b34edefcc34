#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace tamsu::engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
// Keys keep the order in which they were inserted or decoded.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

// A value of the standard method codec: null, bool, 32- and 64-bit int, double,
// string, bytes, list, map.
class EncodableValue : public std::variant<std::monostate, bool, int32_t, int64_t, double, QString,
                                           QByteArray, EncodableList, EncodableMap> {
public:
    using variant::variant;
    EncodableValue() = default;
    EncodableValue(const char *text)
        : variant(QString::fromUtf8(text))
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    friend bool operator==(const EncodableValue &a, const EncodableValue &b);
};

} // namespace tamsu::engine
