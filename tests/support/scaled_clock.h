#pragma once

#include "utils/clock.h"

namespace tamsu::test {

// A clock that runs `factor` times faster than the system clock: its timers fire after the
// delay divided by the factor, and its time moves that much faster. A whole-program test runs
// the long timers (launch wait, studio watchdog) with it instead of waiting for them.
class ScaledClock : public Clock {
public:
    explicit ScaledClock(int factor)
        : m_factor(factor)
    {
    }
    std::chrono::microseconds now() const override { return Clock::system().now() * m_factor; }
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return Clock::system().start(delay / m_factor, std::move(callback));
    }

private:
    int m_factor;
};

} // namespace tamsu::test
