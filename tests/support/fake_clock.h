#pragma once

#include "utils/clock.h"

#include <cstdint>
#include <map>
#include <memory>

namespace tamsu::test {

// A Clock that stands still until the test advances it. Timers fire inside advance(), in
// the order of their due time (then of their start), with now() set to that due time.
class FakeClock : public Clock {
public:
    std::chrono::microseconds now() const override { return m_now; }
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> callback) override;

    // Moves time forward by `step`, firing every timer that falls due on the way.
    void advance(std::chrono::microseconds step);
    // Timers started and neither fired nor cancelled.
    int pendingTimers() const { return static_cast<int>(m_timers->size()); }

private:
    struct Entry {
        std::function<void()> callback;
    };
    class FakeTimer;

    std::chrono::microseconds m_now{1000000000};
    std::uint64_t m_sequence = 0;
    using Timers = std::map<std::pair<std::chrono::microseconds, std::uint64_t>, Entry>;
    // (due time, start order) -> callback. Shared with the timers it hands out: a wait that a
    // test leaves behind may drop its timer after the clock has gone.
    std::shared_ptr<Timers> m_timers = std::make_shared<Timers>();
};

} // namespace tamsu::test
