#include "platform/web/js_value.h"

#include <QVariantList>
#include <QVariantMap>

namespace tamsu {

// Turns a script result's QVariant into JSON, recursing through lists and maps.
nlohmann::json jsonFromScriptValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    // Signed kinds widen to long long and unsigned ones to unsigned long long, so Int 3 stays the
    // integer 3, not 3.0.
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QVariantList: {
        nlohmann::json list = nlohmann::json::array();
        for (const QVariant &item : value.toList())
            list.push_back(jsonFromScriptValue(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        nlohmann::json object = nlohmann::json::object();
        const QVariantMap map = value.toMap();
        // QVariantMap keeps its keys ordered, so the object is filled in sorted key order.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = jsonFromScriptValue(it.value());
        return object;
    }
    // Every other type, an invalid variant included, becomes null.
    default:
        return nullptr;
    }
}

} // namespace tamsu
