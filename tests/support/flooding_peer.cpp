/*
 * A deliberately endless HTTP responder. A background thread accepts one connection, reads until
 * the request's blank line, then writes one response head and header lines in a loop until the
 * write fails or the owner stops it. Every wait polls for at most 50 ms, so the atomic stop flag
 * set by the destructor ends the thread soon after.
 */
#include "support/flooding_peer.h"

#include <QStringBuilder>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamsu::test {

namespace {

// How long one wait for the other side lasts before the stop flag is looked at again.
constexpr int kPollMs = 50;

// Waits for the socket to be ready for `events`; false when told to stop meanwhile.
bool waitFor(int socket, short events, const std::atomic<bool> &stop)
{
    while (!stop) {
        pollfd ready{socket, events, 0};
        // Any event counts, errors and hang-ups too, so the recv or send that follows sees them.
        if (::poll(&ready, 1, kPollMs) > 0)
            return true;
    }
    return false;
}

} // namespace

FloodingPeer::FloodingPeer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 asks the system for a free port, and getsockname reads the chosen one back. On any
    // failure, port() stays 0 and no thread starts.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FloodingPeer::~FloodingPeer()
{
    // The flag must be set before join, or the thread's polling would never end.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void FloodingPeer::serve()
{
    if (!waitFor(m_listener, POLLIN, m_stop))
        return;
    const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n") && waitFor(connection, POLLIN, m_stop)) {
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        head.append(buffer, count);
    }
    // False when the peer closed or stop came before the head was whole; then nothing is written.
    m_requested = head.contains("\r\n\r\n");
    QByteArray lines = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    for (int line = 0; line < 64; ++line)
        lines += QByteArray("X-Filler-") + QByteArray::number(line) + ": " + QByteArray(1000, 'a') + "\r\n";
    qsizetype at = 0;
    while (m_requested && waitFor(connection, POLLOUT, m_stop)) {
        const ssize_t count =
            ::send(connection, lines.constData() + at, size_t(lines.size() - at), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            m_sawClose = true; // EPIPE or ECONNRESET: the other side has gone
            break;
        }
        m_sent += count;
        // The buffer holds 49 bytes of status and Content-Type lines and then 64 filler lines. A
        // send never goes past its end, so the position is 0 only after an exact wrap. It then
        // skips to offset 49, so the status line goes out once.
        at = (at + count) % lines.size();
        if (at == 0)
            at = lines.indexOf("X-Filler-0"); // the status line once only
    }
    ::close(connection);
}

} // namespace tamsu::test
