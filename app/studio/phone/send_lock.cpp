/*
 * Frees the send queue's lock, or hands it to the oldest waiter.
 */
#include "studio/phone/send_lock.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tamsu {

void SendLock::leave()
{
    // While a waiter takes over, m_busy stays true, so no new caller can slip in between.
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace tamsu
