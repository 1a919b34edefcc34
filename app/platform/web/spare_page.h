#pragma once

namespace tamsu {

class WebPage;

// One page of the shared profile made ahead of need, its renderer process started on the
// initial empty document (which leaves no entry in the page's history). The next web view
// without a window of its own adopts it, so it does not wait for a renderer to start.
class SparePage {
public:
    // Makes the spare page unless one waits.
    static void prepare();
    // Hands the spare page over to the caller, who owns it from now on; null when none waits.
    static WebPage *take();
};

} // namespace tamsu
