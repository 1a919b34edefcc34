#pragma once

#include <chrono>

namespace tamsu {

// Gets the web engine ready while the program is idle, so that the first web view (the studio's,
// after Start) does not start it: loads the web engine module, makes the engine's OpenGL context,
// builds the shared profile and a spare page with its renderer process. One step per turn of the
// event loop, each once the user has given no input for kQuiet and kPause after the one before,
// so that the steps that hold up the UI thread (building the profile starts Chromium and waits
// for its helper processes) fall where nobody waits for an answer. The module's libraries are
// mapped, and the OpenGL context's driver loaded, on a worker thread. A web view built meanwhile
// simply does what is left itself.
//
// Off unless the program turns it on (the host does, tests of the whole program may): the engine
// costs memory, and a test of a screen has no use for it.
class WebEngineWarmUp {
public:
    static constexpr std::chrono::milliseconds kQuiet{500};
    static constexpr std::chrono::milliseconds kPause{40};

    static void setEnabled(bool enabled);

    // Starts the steps after `delay` (and kQuiet without input); does nothing when off or once
    // started.
    static void startAfter(std::chrono::milliseconds delay);
    // Every step has run.
    static bool finished();
};

} // namespace tamsu
