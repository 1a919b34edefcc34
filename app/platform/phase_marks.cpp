/*
 * Keeps the sink in an atomic function pointer, so marks from any thread read it without a lock.
 */
#include "platform/phase_marks.h"

#include <atomic>

namespace tamsu {

namespace {

std::atomic<PhaseSink> s_sink{nullptr};

} // namespace

void setPhaseSink(PhaseSink sink)
{
    s_sink.store(sink);
}

void markPhase(const char *name)
{
    if (const PhaseSink sink = s_sink.load())
        sink(name);
}

} // namespace tamsu
