#pragma once

#include "studio/app/studio_controller.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tamsu {

class StudioShell;

// The element through which the application embeds the studio: it owns the studio's
// controller for as long as it lives, starts it once the first frame is out, and shows
// the studio shell. The home screen keeps it while the studio is hidden, so the studio
// page stays loaded; a surface made anew starts a new studio from scratch.
class StudioSurface : public QWidget {
    Q_OBJECT
public:
    StudioSurface(QString url, bool active, StudioController::TokenGetter tokenGetter,
                  QWidget *parent = nullptr);
    // The studio's timers (watchdog, ready delay, debounce) run on the given clock.
    StudioSurface(QString url, bool active, StudioController::TokenGetter tokenGetter, Clock &clock,
                  QWidget *parent = nullptr);
    ~StudioSurface() override;

    const QString &url() const { return m_url; }
    bool active() const { return m_active; }
    const StudioController::TokenGetter &tokenGetter() const { return m_tokenGetter; }

    // The studio page is (or is no longer) the page shown; passed on to the controller
    // every time, also when unchanged.
    void setActive(bool active);
    // A new studio address: the studio goes there unless it is empty or the same as before.
    void setUrl(const QString &url);

    StudioController &controller();
    StudioShell *shell() const { return m_shell; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_url;
    bool m_active;
    StudioController::TokenGetter m_tokenGetter;
    Clock &m_clock;
    std::unique_ptr<StudioController> m_controller;
    QPointer<StudioShell> m_shell;
};

} // namespace tamsu
