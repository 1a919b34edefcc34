/*
 * Hands out one ApiFixture, allocated on the first call and never deleted.
 */
#include "gallery_backend.h"

namespace tamsu {

test::ApiFixture &galleryBackend()
{
    static test::ApiFixture *s_fixture = new test::ApiFixture;
    return *s_fixture;
}

} // namespace tamsu
