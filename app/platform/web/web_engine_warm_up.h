#pragma once

#include <chrono>

namespace tamsu {

// Gets the web engine ready while the program is idle, so that the first web view (the studio's,
// after Start) does not start it: loads the web engine module, makes the engine's OpenGL context,
// builds the shared profile and a spare page with its renderer process. One step per turn of the
// event loop, with a pause after each for input and painting to come through; a web view built
// meanwhile simply does what is left itself.
//
// Off unless the program turns it on (the host does, tests of the whole program may): the engine
// costs memory, and a test of a screen has no use for it.
class WebEngineWarmUp {
public:
    static constexpr std::chrono::milliseconds kPause{40};

    static void setEnabled(bool enabled);

    // Starts the steps after `delay`; does nothing when off or once started.
    static void startAfter(std::chrono::milliseconds delay);
    // Every step has run.
    static bool finished();
};

} // namespace tamsu
