/*
 * Sends each debug line into a list for as long as the object lives, then puts back the sink that
 * setDebugSink returned, so a test can check what was logged. Copying is deleted because the
 * installed sink holds this object's address.
 */
#pragma once

#include "platform/debug_log.h"

#include <QStringList>

namespace tamsu::test {

// Collects every debug line while it lives, instead of printing it.
class DebugCapture {
public:
    DebugCapture()
        : m_previous(setDebugSink([this](const QString &line) { m_lines << line; }))
    {
    }
    ~DebugCapture() { setDebugSink(m_previous); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    bool anyContains(const QString &text) const
    {
        for (const QString &line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    QStringList m_lines;
    DebugSink m_previous;
};

} // namespace tamsu::test
