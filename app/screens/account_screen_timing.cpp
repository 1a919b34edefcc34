/*
 * Falls back to the shared system clock when none is set.
 */
#include "screens/account_screen_timing.h"

#include "studio/app/clock.h"

namespace tamsu {

Clock &AccountScreenTiming::clockOrSystem() const
{
    return clock ? *clock : Clock::system();
}

} // namespace tamsu
