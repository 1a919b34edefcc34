#pragma once

#include "screens/sign_in_controller.h"
#include "screens/splash_controller.h"

namespace tamsu {

class Clock;

// The clock and the waits of the launch and sign-in screens; each screen hands it on to the
// screens it opens, so a test's clock follows the whole road.
struct AccountScreenTiming {
    Clock *clock = nullptr; // the system clock when null
    SplashTimings splash{};
    SignInTimings signIn{};

    Clock &clockOrSystem() const;
};

} // namespace tamsu
