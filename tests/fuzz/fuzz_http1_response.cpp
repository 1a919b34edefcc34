// The request proxy's answer parser: any bytes give a response or an error, never both; a
// response's status is a number the status line held (or 500), its body no longer than the
// bytes after the header block and exactly as long as a Content-Length announces, an answer
// to HEAD has no body, and a header block over the limit is always refused.
#include "fuzz_support.h"
#include "screens/in_app_browser/proxied_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tamsu::fuzz::bytes(data, size);
    const tamsu::ResponseParse parsed = tamsu::parseHttpResponse(input);
    tamsu::fuzz::require(parsed.response.has_value() != !parsed.error.isEmpty(), "a response or an error");
    const qsizetype headerEnd = input.indexOf("\r\n\r\n");
    if (parsed.response) {
        tamsu::fuzz::require(headerEnd >= 0 && headerEnd <= tamsu::kMaxHeaderBlock,
                             "header block found and bounded");
        tamsu::fuzz::require(parsed.response->body.size() <= input.size() - headerEnd - 4,
                             "body no longer than what follows the header block");
        tamsu::fuzz::require(!parsed.response->charset.isEmpty(), "a charset always");
        for (const auto &[name, value] : parsed.response->headers)
            tamsu::fuzz::require(name == name.toLower() && name == name.trimmed(), "header names lower case");
        // A body framed by Content-Length is exactly that long: a shorter one was refused.
        const int status = parsed.response->statusCode;
        const QByteArray *length = parsed.response->findHeader("content-length");
        if (length && !parsed.response->findHeader("transfer-encoding") && status != 204 && status != 304)
            tamsu::fuzz::require(parsed.response->body.size() == length->toLongLong(),
                                 "body as long as announced");
    }
    // An answer to HEAD never has a body.
    const tamsu::ResponseParse head = tamsu::parseHttpResponse(input, true);
    tamsu::fuzz::require(!head.response || head.response->body.isEmpty(), "no body for HEAD");
    return 0;
}
