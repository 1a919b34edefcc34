#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QMouseEvent;

namespace tamsu {

class StudioController;
struct PopupRequest;

// The studio's whole screen area: a stack of layers rebuilt from the controller's state
// (black fill, main web view, hidden popup sinks, side panel, "Send to phone" pill, wait
// layer, splash), bottom first. The web views live in layers that are created once and
// then kept, so no rebuild re-creates them. Beside the layers, the shell turns key presses
// anywhere in the application into shortcuts, and shows the sign-in popups that the
// controller hands it and the downloads that failed. It owns nothing of the controller.
class StudioShell : public QWidget {
    Q_OBJECT
public:
    explicit StudioShell(StudioController &controller, QWidget *parent = nullptr);
    ~StudioShell() override;

    StudioController &controller() const { return m_controller; }

    // The layer with the given key ("main", "sinks", "panel", "send", "collecting",
    // "splash"), or null while it is absent.
    QWidget *layer(const QString &key) const;
    // The keys of the layers present, bottom first, in the order they are stacked.
    QStringList layerKeys() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    bool onKey(const QKeyEvent &event);
    void onPointerDown(QWidget *target, const QMouseEvent &event);
    void onPopup(const PopupRequest &request);
    // A download the user started came to nothing: a snack bar says which and why.
    void showDownloadFailure(const QString &name, const QString &reason);
    // Escape belongs to the shell only while nothing (a dialog, another screen) is above it.
    bool isCurrentRoute() const;

    StudioController &m_controller;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_sinks;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_send;
    QPointer<QWidget> m_collecting;
    QPointer<QWidget> m_splash;
};

// The shortcut name that a key press gives in the studio, or nothing. `escapeAllowed`
// tells whether Escape may close the side panel now.
std::optional<QString> studioShortcutFor(int key, Qt::KeyboardModifiers modifiers, bool escapeAllowed);

} // namespace tamsu
