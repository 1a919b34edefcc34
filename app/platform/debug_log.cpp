/*
 * Sends each debug line to an installed sink or, with none, to stderr with a trailing newline,
 * flushed line by line.
 */
#include "platform/debug_log.h"

#include <cstdio>

namespace tamsu {

namespace {
DebugSink &sink()
{
    static DebugSink s_sink;
    return s_sink;
}
} // namespace

void debugPrint(const QString &line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

DebugSink setDebugSink(DebugSink newSink)
{
    return std::exchange(sink(), std::move(newSink));
}

} // namespace tamsu
