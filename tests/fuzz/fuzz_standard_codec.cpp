// The standard message and method codecs: any bytes either fail to decode or decode to a value
// whose encoding is exactly those bytes.
#include "engine/standard_codec.h"
#include "fuzz_support.h"

using namespace tamsu::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tamsu::fuzz::bytes(data, size);
    if (const std::optional<EncodableValue> value = StandardMessageCodec::decode(input))
        tamsu::fuzz::require(StandardMessageCodec::encode(*value) == input,
                             "message re-encodes to its bytes");
    if (const std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(input))
        tamsu::fuzz::require(StandardMethodCodec::encodeMethodCall(*call) == input,
                             "call re-encodes to its bytes");
    if (const std::optional<MethodResponse> response = StandardMethodCodec::decodeEnvelope(input))
        tamsu::fuzz::require(StandardMethodCodec::encodeResponse(*response) == input,
                             "envelope re-encodes to its bytes");
    return 0;
}
