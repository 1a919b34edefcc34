#pragma once

#include "utils/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace tamsu {

class StudioSidePanel;

// Where a shortcut came from.
enum class KeySource { main, panel, native };

// The studio's keys: Escape hides the side panel, F5 reloads the panel that has the focus or
// else the studio, Home goes home and F11 toggles full screen. The page scripts and the native
// menu report them by name; a name repeated within kQuiet is dropped, and a key runs from the
// event loop, after whatever reported it.
class StudioShortcuts : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::microseconds kQuiet{250000};

    // What the keys act on besides the panel.
    struct Actions {
        // An inactive studio takes only F11.
        std::function<bool()> active;
        // Shows the splash and reloads the studio's page.
        std::function<void()> reloadMain;
        std::function<void()> goHome;
    };

    StudioShortcuts(Clock &clock, StudioSidePanel &panel, Actions actions, QObject *parent = nullptr);
    ~StudioShortcuts() override;

    // A key reported by name; the panel's focus is as the key found it.
    void handle(const QString &name);
    // How many names the debounce remembers (at most the key table's).
    int debouncedNames() const { return int(m_lastAt.size()); }
    // Asks the native side for the studio's menu, whose Reload and Home act as F5 and Home.
    void installNativeMenu();

    static QCoro::Task<void> toggleFullScreen();

private:
    void run(const QString &name, bool panelHadFocus);

    Clock &m_clock;
    StudioSidePanel &m_panel;
    Actions m_actions;
    QHash<QString, std::chrono::microseconds> m_lastAt;
};

} // namespace tamsu
