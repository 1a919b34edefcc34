// start_bench's studio program: the host's window and App's entry as TAMSU_Studio runs them,
// signed in against the bench's backend (START_BENCH_BACKEND, START_BENCH_TOKEN). Once the home
// screen has painted and START_BENCH_IDLE_MS have passed, it clicks Start, as a user would,
// and reports the phase marks that App makes on the way (see child_probe.h).
#include "child_probe.h"

#include "config/built_in_settings.h"
#include "main.h"
#include "main_window.h"
#include "platform/phase_marks.h"
#include "platform/web/web_engine_warm_up.h"
#include "platform/web/web_graphics.h"
#include "screens/home/home_content.h"
#include "screens/home/home_screen.h"
#include "services/api_service.h"
#include "services/http_api_client.h"
#include "support/memory_stores.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTest>

#include <cstdio>

using namespace tamsu;

namespace {

void onPhase(const char *name)
{
    start_bench::mark(name);
    if (qstrcmp(name, "view created") == 0) {
        // The studio's web view: its page reports its first paint through its title.
        QTimer::singleShot(0, qApp, [] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (widget->inherits("QWebEngineView") && !widget->property("startBenchWatched").toBool()) {
                    widget->setProperty("startBenchWatched", true);
                    start_bench::FirstPaintWatcher::watch(widget);
                }
            }
        });
    }
}

// Clicks Start once the home screen has painted and the idle time has passed; asked to start
// again, goes back to the home screen with the mouse's Back button and clicks Start once more a
// second after the home screen has painted.
class StartClicker : public QObject {
public:
    explicit StartClicker(int idleMs)
        : m_idleMs(idleMs)
    {
    }

    void again(QWidget *window)
    {
        QWidget *target = window->childAt(window->rect().center());
        if (!target) {
            std::fprintf(stderr, "nothing to press Back on\n");
            QCoreApplication::exit(1);
            return;
        }
        m_homeAgain = true;
        QTest::mouseClick(target, Qt::BackButton);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_homeAgain && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("homeScreen")) {
            m_homeAgain = false;
            auto *home = qobject_cast<HomeScreen *>(watched);
            QTimer::singleShot(1000, this, [home = QPointer(home)] {
                if (!home || !home->content()->startButton()) {
                    QCoreApplication::exit(1);
                    return;
                }
                start_bench::mark("click again");
                QTest::mouseClick(home->content()->startButton(), Qt::LeftButton);
            });
            return false;
        }
        if (!m_seen && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("homeScreen")) {
            m_seen = true;
            auto *home = qobject_cast<HomeScreen *>(watched);
            QTimer::singleShot(0, this, [] { start_bench::mark("home painted"); });
            new start_bench::StallReporter(this);
            QTimer::singleShot(m_idleMs, this, [home = QPointer(home)] {
                if (!home || !home->content()->startButton()) {
                    std::fprintf(stderr, "the home screen went away\n");
                    QCoreApplication::exit(1);
                    return;
                }
                start_bench::reportMemory("home idle");
                start_bench::mark("click");
                QTest::mouseClick(home->content()->startButton(), Qt::LeftButton);
            });
        }
        return false;
    }

private:
    int m_idleMs;
    bool m_seen = false;
    bool m_homeAgain = false;
};

} // namespace

int main(int argc, char *argv[])
{
    deferWebGraphics();
    // As the host does, unless the bench asks for the program without it.
    WebEngineWarmUp::setEnabled(qEnvironmentVariableIsEmpty("START_BENCH_NO_WARM_UP"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TAMSU Studio"));
    QApplication::setApplicationVersion(QString::fromUtf8(builtin::kAppVersion));
    Theme::apply(app);
    setPhaseSink(&onPhase);

    test::ScopedMemoryStores stores;
    QCoro::waitFor(
        stores.secure.write(QStringLiteral("auth_token"), qEnvironmentVariable("START_BENCH_TOKEN")));
    HttpApiClient client(qEnvironmentVariable("START_BENCH_BACKEND"));
    ApiService::setInstance(&client);

    StartClicker clicker(qEnvironmentVariableIntValue("START_BENCH_IDLE_MS"));
    app.installEventFilter(&clicker);

    host::MainWindow window;
    window.engine()->run(&tamsu_app_main);
    start_bench::quitOnInput(app, [&clicker, &window] { clicker.again(&window); });
    const int status = QApplication::exec();
    app.removeEventFilter(&clicker);
    ApiService::setInstance(nullptr);
    return status;
}
