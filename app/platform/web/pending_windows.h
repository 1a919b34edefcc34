#pragma once

#include <chrono>

namespace tamsu {

class WebPage;

// New windows that pages opened, held under a window id until a web view built with
// that id adopts them. The page that opened a window keeps its reference to it
// (window.opener, window.close()) however long the window waits. A window that nobody
// adopts within the release delay is released: its page is deleted and the opener sees
// it closed.
class PendingWindows {
public:
    // Takes ownership of `page` and answers its new window id.
    static int hold(WebPage *page);
    // Hands the window over to the caller (who owns it from now on); null when no window
    // waits under `windowId`.
    static WebPage *take(int windowId);
    // Releases the window now, when it still waits.
    static void release(int windowId);
    static bool isPending(int windowId);

    static std::chrono::milliseconds releaseDelay();
    // Tests shorten the delay.
    static void setReleaseDelay(std::chrono::milliseconds delay);
};

} // namespace tamsu
