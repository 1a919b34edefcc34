#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class QTemporaryDir;

namespace tamsu::test {

// A private Xvfb server for a test that starts a real program on X11. -displayfd picks a
// free display and reports its number, so parallel runs never collide.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts the server with one screen of the given size; false when Xvfb is missing or
    // reported no display within a minute.
    bool start(const QString &screen = QStringLiteral("1600x1000x24"));
    void stop();
    QString display() const { return m_display; }

    // The system's environment for a program on this display, on Qt's xcb platform, with
    // whatever it stores going to a throw-away home.
    QProcessEnvironment environment(const QTemporaryDir &home) const;

private:
    QProcess m_server;
    QString m_display;
};

enum class XDrawing { widgets, openGl };

// Runs a copy of this test program, with the given arguments and further environment, on a private
// X server of the given screen with openbox as the window manager, so that the copy's platform is
// xcb and input can come through the X server. Answers an empty string when the copy passed, else
// what went wrong. A copy that shows web views draws with OpenGL there (see below).
QString runCopyOnX11(const QStringList &arguments, XDrawing drawing,
                     const QString &screen = QStringLiteral("1600x1000x24"),
                     const QProcessEnvironment &extra = {});
// The same for the current test function's current data row alone.
QString runCurrentRowOnX11(XDrawing drawing, const QString &screen = QStringLiteral("1600x1000x24"));

// Under AddressSanitizer, Mesa's OpenGL driver leaks a little and is unloaded before the leak
// check runs, so its frames name no module that a suppression could match. A program that draws
// with OpenGL on the server runs without the leak check; the other tests check our code for leaks.
void skipOpenGlDriverLeakCheck(QProcessEnvironment &env);

} // namespace tamsu::test
