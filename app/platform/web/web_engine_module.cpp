// The web engine module's entry point: the WebEngineLayer on Qt WebEngine.

#include "platform/web/spare_page.h"
#include "platform/web/web_engine_layer.h"
#include "platform/web/web_engine_profile.h"
#include "platform/web/web_view.h"

namespace tamsu {

namespace {

// Each method hands the work to the module's own classes: views are WebView widgets, and the two
// prepare steps build the shared profile and the spare page ahead of the first view.
class QtWebEngineLayer : public WebEngineLayer {
public:
    QWidget *createWebView(WebViewOptions options, WebViewCallbacks callbacks, QWidget *parent) override
    {
        return new WebView(std::move(options), std::move(callbacks), parent);
    }

    WebViewController *controllerOf(QWidget *webView) const override
    {
        // A widget that is not a WebView, null included, yields no controller.
        auto *view = qobject_cast<WebView *>(webView);
        return view ? view->controller() : nullptr;
    }

    void prepareProfile() override { WebEngineProfile::profile(); }

    void prepareSparePage() override { SparePage::prepare(); }
};

} // namespace

} // namespace tamsu

extern "C" Q_DECL_EXPORT tamsu::WebEngineLayer *tamsu_web_engine_layer()
{
    // Built on the first call; every later call answers the same object.
    static tamsu::QtWebEngineLayer s_layer;
    return &s_layer;
}
