#pragma once

#include "engine/binary_messenger.h"

#include <QObject>

#include <memory>

namespace tamsu::engine {

// The engine's message bus: two connected messengers, one for the host program and one
// for the application library. A message sent on one side is handed to the handler that
// the other side registered for its channel on a later turn of the event loop, and the
// answer comes back on a later turn too. A channel without a handler answers with an
// empty reply. Messages and answers still queued when the bus goes away are dropped.
class MessageBus : public QObject {
    Q_OBJECT
public:
    explicit MessageBus(QObject *parent = nullptr);
    ~MessageBus() override;

    BinaryMessenger *hostSide() const;
    BinaryMessenger *appSide() const;

private:
    class Side;
    std::unique_ptr<Side> m_hostSide;
    std::unique_ptr<Side> m_appSide;
};

} // namespace tamsu::engine
