#pragma once

#include "utils/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QAbstractSocket;

namespace tamsu {

// `co_await SocketSignal(socket, ...)` resumes at the socket's next report (data, bytes
// written, a state change, an error, a finished TLS handshake) or when `timeout` has passed
// on `clock`, whichever comes first; it yields false when the time ran out. Bind it to a
// named local before awaiting it.
class SocketSignal {
public:
    SocketSignal(QAbstractSocket *socket, Clock &clock, std::optional<std::chrono::milliseconds> timeout);
    // The coroutine machinery may copy an awaiter before it suspends on it: only the settings
    // are copied, never a wait in progress.
    SocketSignal(const SocketSignal &other)
        : SocketSignal(other.m_socket, other.m_clock, other.m_timeout)
    {
    }
    SocketSignal &operator=(const SocketSignal &) = delete;
    ~SocketSignal();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const noexcept { return !m_timedOut; }

private:
    void fire(bool timedOut);
    void release();

    QAbstractSocket *m_socket;
    Clock &m_clock;
    std::optional<std::chrono::milliseconds> m_timeout;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<Clock::Timer> m_timer;
    std::coroutine_handle<> m_handle;
    bool m_timedOut = false;
};

// Waits on `socket` until `done` holds (true), the socket is no longer connecting or
// connected (false), or `deadline` on `clock` passes (false).
QCoro::Task<bool> waitForSocket(QAbstractSocket *socket, Clock &clock, std::chrono::microseconds deadline,
                                std::function<bool()> done);

} // namespace tamsu
