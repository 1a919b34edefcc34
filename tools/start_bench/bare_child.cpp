// start_bench's yardstick: a window of the studio's size with one Start button. Once it has
// painted and START_BENCH_IDLE_MS have passed, the button is clicked and opens a bare
// QWebEngineView on a persistent profile (START_BENCH_PROFILE) with the page START_BENCH_URL,
// reporting the same marks as the studio where it has them (see child_probe.h).
#include "child_probe.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

class FirstPaint : public QObject {
public:
    std::function<void()> then;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (then && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, std::exchange(then, {}));
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    start_bench::quitOnInput(app);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new QPushButton(QStringLiteral("Start"));
    layout->addWidget(button);
    window.resize(1440, 900);
    window.move(window.screen()->availableGeometry().center() - window.rect().center());

    QObject::connect(button, &QPushButton::clicked, &window, [&window, layout, button] {
        auto *profile = new QWebEngineProfile(QStringLiteral("Bare"), &window);
        profile->setPersistentStoragePath(qEnvironmentVariable("START_BENCH_PROFILE"));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        start_bench::mark("profile");
        auto *view = new QWebEngineView(profile);
        start_bench::FirstPaintWatcher::watch(view);
        QObject::connect(view, &QWebEngineView::loadStarted, view, [] { start_bench::mark("load started"); });
        QObject::connect(view, &QWebEngineView::loadFinished, view, [] { start_bench::mark("page ready"); });
        start_bench::mark("view created");
        button->hide();
        layout->addWidget(view);
        view->load(QUrl(qEnvironmentVariable("START_BENCH_URL")));
    });

    FirstPaint painted;
    painted.then = [button] {
        start_bench::mark("home painted");
        new start_bench::StallReporter(button->window());
        QTimer::singleShot(qEnvironmentVariableIntValue("START_BENCH_IDLE_MS"), button, [button] {
            start_bench::reportMemory("home idle");
            start_bench::mark("click");
            QTest::mouseClick(button, Qt::LeftButton);
        });
    };
    window.installEventFilter(&painted);
    window.show();
    return QApplication::exec();
}
