#pragma once

#include "platform/web/web_view_controller.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QToolButton;

namespace tamsu {

class InAppWebViewLayers;
class InAppWebViewState;
struct InAppSnack;

// A full-screen in-app browser for one web address, on the application's shared web profile
// (its sign-in state lands in the cookie store that the studio's web views share). It adjusts
// the page with page scripts and style rules, hands the page's shares to the share sheet,
// and closes itself when back leaves its first page, on "Go Back" of its error view, on the
// close control of its top bar, or once after a completed Google sign-in.
class InAppWebViewScreen : public QWidget {
    Q_OBJECT
public:
    // `onClose` closes the screen; without one the screen pops its own route.
    // `showDownloadSnack`: the download queue shows its completion snack bar.
    InAppWebViewScreen(QString url, std::function<void()> onClose = {}, bool showDownloadSnack = false,
                       QWidget *parent = nullptr);
    ~InAppWebViewScreen() override;

    const QString &url() const { return m_url; }
    bool showDownloadSnack() const { return m_showDownloadSnack; }

    InAppWebViewState &state() const { return *m_state; }
    QWidget *webView() const { return m_webView; }
    InAppWebViewLayers *layers() const { return m_layers; }
    // The top bar's control that leaves the screen.
    QToolButton *closeButton() const { return m_closeButton; }

private:
    QWidget *buildTopBar();
    void rebuild();
    void handleBackToHome();
    void showSnack(const InAppSnack &snack);
    // Shows a window that the page opened in a dialog; answers true (handled).
    QCoro::Task<bool> showNewWindow(CreateWindowRequest request);

    QString m_url;
    std::function<void()> m_onClose;
    bool m_showDownloadSnack;
    InAppWebViewState *m_state;
    QWidget *m_webView;
    InAppWebViewLayers *m_layers;
    QToolButton *m_closeButton = nullptr;
};

} // namespace tamsu
