#pragma once

#include "support/x_server.h"

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace tamsu::test {

// A user's desktop for a road test: a private Xvfb server with the openbox window manager on it.
// A test that must run on X11 starts one and runs its current row in a copy of itself there
// (runCurrentRow), where the row sends its keys and clicks through the X server with xdotool.
class XDesktop {
public:
    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    // The server with one screen of the given size and the window manager, once it manages
    // windows; false (with the reason in error()) when either is missing or does not come.
    bool start(const QString &screen = QStringLiteral("1600x1000x24"));
    QString error() const { return m_error; }

    // Runs this test program's current function and row in a copy of the program on the
    // desktop; true when it passed.
    bool runCurrentRow();

private:
    QTemporaryDir m_home;
    XServer m_server;
    QProcess m_windowManager;
    QString m_error;
};

// Sends keys through the X server to the window that has the keyboard, as xdotool names them
// ("Tab", "shift+Tab", "Return", "space", "Down"); false when xdotool fails.
bool xKey(const QString &keys);
// Types text through the X server to the window that has the keyboard.
bool xType(const QString &text);
// Moves the pointer to a point of the screen and clicks the left button there.
bool xClick(QPoint screenPoint);

} // namespace tamsu::test
