// Helper of tst_installed_program, preloaded (LD_PRELOAD) into the installed program: prints
// "screen <class name>" on stdout when a screen of the application comes up, so that the test
// sees the program's screens from outside, on the offscreen platform, without the program
// carrying anything for it. Links Qt alone: linking App would let the loader pick a libApp
// other than the one the installed program finds for itself.

#include <QApplication>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// A screen is a widget of the application's own named "...Screen".
bool isScreen(const QByteArray &className)
{
    return className.startsWith("tamsu::") && className.endsWith("Screen");
}

void watchScreens()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        static QSet<QByteArray> reported;
        for (const QWidget *widget : QApplication::allWidgets()) {
            const QByteArray name = widget->metaObject()->className();
            if (isScreen(name) && widget->isVisible() && !reported.contains(name)) {
                reported.insert(name);
                std::printf("screen %s\n", name.constData());
                std::fflush(stdout);
            }
        }
    });
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchScreens)
