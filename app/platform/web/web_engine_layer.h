#pragma once

#include "platform/web/web_view_events.h"
#include "platform/web/web_view_options.h"

class QWidget;

namespace tamsu {

class WebViewController;

// The web views on Qt WebEngine. Qt WebEngine is a large library that would make every
// start slower, so it lives in a module of its own (libAppWeb.so, beside libApp.so) that
// webEngineLayer() loads the first time a web view is built. The rest of the application
// sees the views as plain widgets and drives them through their WebViewController.
class WebEngineLayer {
public:
    virtual ~WebEngineLayer() = default;

    // A web view on the application's shared profile. It reports its page's events through
    // `callbacks` and hands its controller to `callbacks.onCreated` once the event loop runs.
    virtual QWidget *createWebView(WebViewOptions options, WebViewCallbacks callbacks, QWidget *parent) = 0;
    // The controller of a view that createWebView() built; it lives and ends with the view.
    virtual WebViewController *controllerOf(QWidget *webView) const = 0;

    // Ahead of the first web view, while the program is idle (see WebEngineWarmUp): builds the
    // shared profile, which starts the engine's browser side and its GPU process.
    virtual void prepareProfile() = 0;
    // Then a spare page whose renderer process starts at once, on the initial empty document;
    // the next view built without a window id adopts it instead of making a page. Does nothing
    // while a spare page waits.
    virtual void prepareSparePage() = 0;
};

// Maps the module and the libraries it needs into the process without running any of its code
// but the libraries' own initialisers, which touch no object of the UI thread: safe on a worker
// thread, once deferWebGraphics() has run. webEngineLayer() then finds them loaded; called
// while this still runs, it waits for it.
void preloadWebEngineModule();

// The web engine layer, its module loaded on first use. Ends the program when the module
// cannot be loaded: the studio cannot work without it.
WebEngineLayer &webEngineLayer();

} // namespace tamsu

// The module's entry point: answers its one layer object, which lives as long as the process.
#define TAMSU_WEB_ENGINE_ENTRY "tamsu_web_engine_layer"
