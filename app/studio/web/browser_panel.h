#pragma once

#include "studio/app/studio_controller.h"

#include <QPointer>
#include <QWidget>

namespace tamsu {

// The studio's side panel: a toolbar (Back, Forward, Reload, the page's title, Close)
// over a web view that shows the other sites the studio page opens. Everything it does
// goes to the controller; it keeps no state but its web view, which is created once, on
// the first address the controller opened, and lives as long as the panel.
//
// The toolbar's buttons are named "panel-back", "panel-forward", "panel-reload" and
// "panel-close"; its title "panel-title".
class BrowserPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 52;

    explicit BrowserPanel(StudioController *controller, QWidget *parent = nullptr);
    ~BrowserPanel() override;

    QWidget *webView() const { return m_webView; }
    QWidget *toolbar() const { return m_toolbar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<StudioController> m_controller;
    QWidget *m_toolbar;
    QWidget *m_webView;
};

} // namespace tamsu
