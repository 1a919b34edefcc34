#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace tamsu::fuzz {

// The fuzzer's input as Qt bytes (a deep copy: the input buffer is only lent for one call).
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A QCoreApplication for targets that need Qt's event loop, timers or file system helpers;
// made once, on first use, and kept for the whole run.
void ensureApplication();

// Runs posted events and finished coroutines until nothing is left to do.
void drainEvents();

// A property that must hold for every input: when it does not, prints `what` and aborts, which
// libFuzzer reports as a finding (with the input saved as a crash artefact).
void require(bool holds, const char *what);

} // namespace tamsu::fuzz
