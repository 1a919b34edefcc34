#pragma once

#include <QString>

#include <functional>

namespace tamsu {

// The application's one debug-print helper: writes the exact line to stderr.
// Tests install a sink to capture the lines instead.
void debugPrint(const QString &line);

using DebugSink = std::function<void(const QString &line)>;
// Replaces the sink; an empty function restores stderr. Returns the previous sink.
DebugSink setDebugSink(DebugSink sink);

} // namespace tamsu
