#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

namespace tamsu::test {

// A peer on 127.0.0.1, in a thread of its own, that answers the first request with a status
// line and then header lines for ever, as fast as the connection takes them, until the other
// side closes the connection. It tells how many bytes it managed to send and whether it saw the
// connection close. Its own thread keeps it writing however busy the program's thread is.
class FloodingPeer {
public:
    FloodingPeer();
    ~FloodingPeer();
    FloodingPeer(const FloodingPeer &) = delete;
    FloodingPeer &operator=(const FloodingPeer &) = delete;

    // 0 when no port could be taken.
    quint16 port() const { return m_port; }
    // Whether a request arrived (its head, up to its empty line).
    bool requested() const { return m_requested; }
    // Whether the other side closed the connection (the next write failed, or reading found
    // its end).
    bool sawClose() const { return m_sawClose; }
    qint64 bytesSent() const { return m_sent; }

private:
    void serve();

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_sawClose{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

} // namespace tamsu::test
