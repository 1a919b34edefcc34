/*
 * Turns a socket's signals and an optional clock timer into a coroutine awaiter, and repeats it
 * into a wait with a deadline. await_suspend stores the handle, connects the socket's report
 * signals and starts the timer. Whichever of these calls fire first disconnects them all, drops
 * the timer, records whether the timer won and resumes the coroutine. waitForSocket checks its
 * condition and the socket state again before each wait, so each wake only prompts another look.
 */
#include "net/socket_wait.h"

#include <QAbstractSocket>
#include <QSslSocket>

namespace tamsu {

SocketSignal::SocketSignal(QAbstractSocket *socket, Clock &clock,
                           std::optional<std::chrono::milliseconds> timeout)
    : m_socket(socket)
    , m_clock(clock)
    , m_timeout(timeout)
{
}

SocketSignal::~SocketSignal()
{
    // If the awaiter is destroyed while suspended, its connections and timer go with it, so no
    // later signal reaches this object.
    release();
}

void SocketSignal::await_suspend(std::coroutine_handle<> handle)
{
    m_handle = handle;
    const auto wake = [this] { fire(false); };
    m_connections << QObject::connect(m_socket, &QIODevice::readyRead, m_socket, wake)
                  << QObject::connect(m_socket, &QIODevice::bytesWritten, m_socket, wake)
                  << QObject::connect(m_socket, &QAbstractSocket::stateChanged, m_socket, wake)
                  << QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_socket, wake)
                  << QObject::connect(m_socket, &QObject::destroyed, m_socket, wake);
    if (auto *secure = qobject_cast<QSslSocket *>(m_socket))
        m_connections << QObject::connect(secure, &QSslSocket::encrypted, secure, wake);
    if (m_timeout)
        m_timer = m_clock.start(*m_timeout, [this] { fire(true); });
}

void SocketSignal::fire(bool timedOut)
{
    // A wake after the coroutine was already resumed finds no handle and does nothing.
    if (!m_handle)
        return;
    m_timedOut = timedOut;
    // Runs before resume, because the resumed coroutine may destroy this awaiter.
    release();
    std::exchange(m_handle, nullptr).resume();
}

void SocketSignal::release()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_timer.reset();
}

QCoro::Task<bool> waitForSocket(QAbstractSocket *socket, Clock &clock, std::chrono::microseconds deadline,
                                std::function<bool()> done)
{
    for (;;) {
        if (done())
            co_return true;
        const QAbstractSocket::SocketState state = socket->state();
        if (state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState &&
            state != QAbstractSocket::ConnectedState)
            co_return false;
        // Rounded up, so that 300 µs left still waits 1 ms instead of ending early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now());
        if (left.count() <= 0)
            co_return false;
        SocketSignal signal(socket, clock, left);
        if (!co_await signal)
            co_return false;
    }
}

} // namespace tamsu
