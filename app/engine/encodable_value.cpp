#include "engine/encodable_value.h"

namespace tamsu::engine {

bool operator==(const EncodableValue &a, const EncodableValue &b)
{
    using Base = EncodableValue::variant;
    // Lists and maps compare their elements through this operator again.
    return static_cast<const Base &>(a) == static_cast<const Base &>(b);
}

} // namespace tamsu::engine
