/*
 * Keeps one unowned, process-wide messenger pointer, null until set; setting it replaces it
 * without checks.
 */
#include "engine/binary_messenger.h"

namespace tamsu::engine {

namespace {
BinaryMessenger *s_appMessenger = nullptr;
} // namespace

BinaryMessenger *appMessenger()
{
    return s_appMessenger;
}

void setAppMessenger(BinaryMessenger *messenger)
{
    s_appMessenger = messenger;
}

} // namespace tamsu::engine
