#pragma once

#include "platform/window_control.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>

namespace tamsu {

class PageStack;

// The options that the studio's window gets once at start.
WindowOptions studioWindowOptions();

// Applies the window options through the window-control service and completes; showing,
// maximising and focusing the window then proceed beside the caller.
QCoro::Task<void> prepareStudioWindow();

// The root element: the application frame (theme, locale, the page stack every screen is
// pushed on) whose home is the launch screen.
class TamsuStudioApp : public QWidget {
    Q_OBJECT
public:
    explicit TamsuStudioApp(QWidget *parent = nullptr);

    // The name the platform shows for the application (the window itself is titled in
    // capitals by the window options).
    static QString title() { return QStringLiteral("Tamsu Studio"); }
    static QColor seedColor();
    static constexpr int themeAnimationMs = 200;

    PageStack *pages() const { return m_pages; }
    QWidget *home() const { return m_home; }

private:
    PageStack *m_pages;
    QWidget *m_home;
};

} // namespace tamsu
