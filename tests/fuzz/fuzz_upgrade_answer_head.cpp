// The relay's answer to the WebSocket upgrade: any head either fails to parse or gives a
// three-digit status and fields with lower-case names.
#include "fuzz_support.h"
#include "studio/phone/relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tamsu::fuzz::bytes(data, size);
    if (const std::optional<tamsu::HttpResponseHead> head = tamsu::parseResponseHead(input)) {
        tamsu::fuzz::require(head->status >= 100 && head->status <= 999, "status has three digits");
        for (const auto &[name, value] : head->fields) {
            tamsu::fuzz::require(!name.isEmpty() && name == name.toLower(), "field names are lower-case");
            tamsu::fuzz::require(!value.contains('\n') && !value.contains('\r'), "values hold no line break");
        }
    }
    return 0;
}
