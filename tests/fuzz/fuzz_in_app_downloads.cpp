// What a page in the in-app browser hands its downloads: a "NativeDownloadChannel" message
// gives nothing or a PNG data: address with the message's Base64 text; a data: address either
// fails with the saver's words or decodes to bytes that, written back as Base64, decode the same
// and never outgrow the text they came from.
#include "fuzz_support.h"
#include "screens/in_app_browser/in_app_download_queue.h"

using namespace tamsu;

namespace {

void checkDataAddress(const QString &address)
{
    const DecodedDataAddress decoded = decodeDataAddress(address);
    if (!decoded.error.isEmpty()) {
        fuzz::require(decoded.error.startsWith(QLatin1String("Failed to parse data URL: ")) &&
                          decoded.bytes.isEmpty(),
                      "a failure says so and holds no bytes");
        return;
    }
    fuzz::require(!decoded.mimeType.isEmpty(), "a decoded address has a type");
    const qsizetype payload = address.size() - address.indexOf(u',') - 1;
    fuzz::require(decoded.bytes.size() <= payload * 3 / 4 + 2, "the bytes never outgrow their text");
    const DecodedDataAddress again =
        decodeDataAddress(QStringLiteral("data:x/y;base64,") + QString::fromLatin1(decoded.bytes.toBase64()));
    fuzz::require(again.error.isEmpty() && again.bytes == decoded.bytes,
                  "the bytes written back read the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    if (const std::optional<NativeDownload> download = readNativeDownload(text)) {
        if (download->address) {
            fuzz::require(download->address->startsWith(QLatin1String("data:image/png;base64,")),
                          "the channel only ever saves a PNG data: address");
            checkDataAddress(*download->address);
        }
    }
    checkDataAddress(QStringLiteral("data:") + text);
    return 0;
}
