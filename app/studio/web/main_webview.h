#pragma once

#include "studio/app/studio_controller.h"

#include <QPointer>
#include <QWidget>

namespace tamsu {

// The studio page's web view. Built once the controller is ready, never rebuilt while the
// studio lives; it starts without an address (the controller loads the home address as
// soon as it has the view's controller) and hands every event of its page to the
// controller.
class MainWebView : public QWidget {
    Q_OBJECT
public:
    explicit MainWebView(StudioController *controller, QWidget *parent = nullptr);

    StudioController *controller() const { return m_controller; }
    QWidget *webView() const { return m_webView; }

private:
    QPointer<StudioController> m_controller;
    QWidget *m_webView;
};

} // namespace tamsu
