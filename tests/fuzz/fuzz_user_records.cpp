// User records as the backend sends them (a user object, a home-data reply): any JSON either
// reads as a record or raises JsonShapeError, never another exception; the record's plain
// text form never fails either. (An uncaught exception is a finding.)
#include "fuzz_support.h"
#include "models/json_value.h"
#include "models/user.h"
#include "services/backend_http.h"

using namespace tamsu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json reply;
    try {
        reply = BackendHttp::decode(fuzz::bytes(data, size));
    } catch (const JsonShapeError &) {
        return 0;
    }
    (void)json::textForm(reply);
    try {
        (void)HomeScreenResponse::fromJson(reply);
    } catch (const JsonShapeError &) {
    }
    if (reply.is_object()) {
        try {
            (void)User::fromJson(reply);
        } catch (const JsonShapeError &) {
        }
    }
    return 0;
}
