/*
 * Chooses the clock for the sign-in screens: the timing's own clock, else a process-wide test
 * clock, else the system clock.
 */
#include "screens/sign_in/account_screen_timing.h"

#include "utils/clock.h"

namespace tamsu {

namespace {

Clock *s_testClock = nullptr;

} // namespace

Clock &AccountScreenTiming::clockOrSystem() const
{
    if (clock)
        return *clock;
    return s_testClock ? *s_testClock : Clock::system();
}

void AccountScreenTiming::setTestClock(Clock *clock)
{
    s_testClock = clock;
}

} // namespace tamsu
