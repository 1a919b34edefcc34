#pragma once

#include "support/api_fixture.h"

namespace tamsu {

// One fake backend and client for the whole gallery run, so screens reach their states the
// way a user would.
test::ApiFixture &galleryBackend();

} // namespace tamsu
