#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

namespace tamsu {

// The JSON value of what the web engine hands back from a script: undefined and null
// become null, whole numbers stay integers, object keys come back sorted.
nlohmann::json jsonFromScriptValue(const QVariant &value);

} // namespace tamsu
