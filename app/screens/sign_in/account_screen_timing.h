#pragma once

#include "screens/sign_in/sign_in_controller.h"
#include "screens/sign_in/splash_controller.h"

namespace tamsu {

class Clock;

// The clock and the waits of the launch and sign-in screens; each screen hands it on to the
// screens it opens, so a test's clock follows the whole road.
struct AccountScreenTiming {
    Clock *clock = nullptr; // the system clock when null
    SplashTimings splash{};
    SignInTimings signIn{};

    // The clock, else the process-wide test clock when one is set, else the system clock.
    Clock &clockOrSystem() const;

    // Test seam: a clock for every screen made without one of its own, from the launch
    // screen down to the studio's timers (a whole-program test runs them faster). Null
    // restores the system clock.
    static void setTestClock(Clock *clock);
};

} // namespace tamsu
