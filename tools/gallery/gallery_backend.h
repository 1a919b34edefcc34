#pragma once

#include "support/api_fixture.h"

namespace tamsu {

// The one fake backend and client of a gallery run (127.0.0.1, memory stores), shared by every
// entry that talks to the backend so that they do not replace each other's client.
inline test::ApiFixture &galleryBackend()
{
    static test::ApiFixture *s_fixture = new test::ApiFixture;
    return *s_fixture;
}

} // namespace tamsu
