/*
 * Fake timers live in a shared ordered map keyed by due time and start order; advance() fires and
 * removes due entries one at a time, and destroying a handed-out FakeTimer erases its entry, which
 * cancels it.
 */
#include "support/fake_clock.h"

namespace tamsu::test {

class FakeClock::FakeTimer : public Clock::Timer {
public:
    FakeTimer(const std::shared_ptr<Timers> &timers, std::pair<std::chrono::microseconds, std::uint64_t> key)
        : m_timers(timers)
        , m_key(key)
    {
    }
    ~FakeTimer() override
    {
        // The weak pointer lets a timer outlive its clock; erasing a key that already fired does
        // nothing.
        if (const std::shared_ptr<Timers> timers = m_timers.lock())
            timers->erase(m_key);
    }

private:
    std::weak_ptr<Timers> m_timers;
    std::pair<std::chrono::microseconds, std::uint64_t> m_key;
};

std::unique_ptr<Clock::Timer> FakeClock::start(std::chrono::milliseconds delay,
                                               std::function<void()> callback)
{
    // The sequence number separates timers due at the same instant, so they fire in start order.
    const auto key = std::make_pair(m_now + std::chrono::microseconds(delay), m_sequence++);
    m_timers->emplace(key, Entry{std::move(callback)});
    return std::make_unique<FakeTimer>(m_timers, key);
}

void FakeClock::advance(std::chrono::microseconds step)
{
    const std::chrono::microseconds target = m_now + step;
    // The earliest entry is re-read each round, so timers started by a callback and due by target
    // also fire in this call. With timers at +10 ms and +30 ms, advance(20 ms) fires only the
    // first, at +10 ms.
    while (!m_timers->empty() && m_timers->begin()->first.first <= target) {
        auto first = m_timers->begin();
        m_now = first->first.first;
        // Taken out before it runs: the callback may drop its own timer or start others.
        std::function<void()> callback = std::move(first->second.callback);
        m_timers->erase(first);
        callback();
    }
    m_now = target;
}

} // namespace tamsu::test
