// Sign-in benchmark: in the real program (the host's window and App's entry, against the fake
// backend over HTTP on 127.0.0.1, as the end-to-end roads run it), the time from building the
// window to the sign-in screen's first paint, against the time from the code's last digit to the
// home screen's first paint; the latter split at the moment the home screen is put together (the
// code's check by the backend and the session before it; building, laying out and painting
// after). Round after round in one process; the first round, which pays for the process's first
// fonts, images and connections, is left out.
//
//   QT_QPA_PLATFORM=offscreen dbus-run-session sign_in_bench [rounds]

#include "support/program_road.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// Watches every event of the application: key presses, and the first polish and paint of the two
// screens, on one clock.
class Moments : public QObject {
public:
    Moments() { m_clock.start(); }

    qint64 now() const { return m_clock.nsecsElapsed(); }
    std::optional<qint64> signInBuilt;
    std::optional<qint64> signInPainted;
    std::optional<qint64> homeBuilt;
    std::optional<qint64> homePainted;
    qint64 lastKey = 0; // before the home screen's paint

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress && !homePainted)
            lastKey = now();
        if (type != QEvent::Paint && type != QEvent::Polish)
            return false;
        const QString name = watched->objectName();
        if (name == QLatin1String("signInScreen") && type == QEvent::Polish && !signInBuilt)
            signInBuilt = now();
        if (name == QLatin1String("signInScreen") && type == QEvent::Paint && !signInPainted)
            signInPainted = now();
        if (name == QLatin1String("homeScreen") && type == QEvent::Polish && !homeBuilt)
            homeBuilt = now();
        if (name == QLatin1String("homeScreen") && type == QEvent::Paint && !homePainted)
            homePainted = now();
        return false;
    }

private:
    QElapsedTimer m_clock;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString spread(std::vector<double> values)
{
    if (values.empty())
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 [%2-%3]")
        .arg(median(values), 0, 'f', 1)
        .arg(*low, 0, 'f', 1)
        .arg(*high, 0, 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 9;
    ProgramRoad road;
    if (!road.prepare()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::vector<double> signIn;
    std::vector<double> signInOwn;
    std::vector<double> home;
    std::vector<double> check;
    std::vector<double> build;
    std::vector<double> ratio;
    std::vector<double> ownRatio;
    for (int round = 0; round <= rounds; ++round) {
        Moments moments;
        app.installEventFilter(&moments);
        road.begin();
        const qint64 start = moments.now();
        HomeScreen *screen = road.signIn();
        const bool painted =
            QTest::qWaitFor([&] { return moments.homePainted.has_value(); }, ProgramRoad::kTimeout);
        app.removeEventFilter(&moments);
        road.end();
        if (!screen || !painted || !moments.signInBuilt || !moments.signInPainted || !moments.homeBuilt) {
            std::fprintf(stderr, "round %d did not reach the home screen's paint\n", round);
            return 1;
        }
        if (round == 0)
            continue;
        signIn.push_back(double(*moments.signInPainted - start) / 1e6);
        signInOwn.push_back(double(*moments.signInPainted - *moments.signInBuilt) / 1e6);
        home.push_back(double(*moments.homePainted - moments.lastKey) / 1e6);
        check.push_back(double(*moments.homeBuilt - moments.lastKey) / 1e6);
        build.push_back(double(*moments.homePainted - *moments.homeBuilt) / 1e6);
        ratio.push_back(home.back() / signIn.back());
        ownRatio.push_back(build.back() / signInOwn.back());
    }
    std::printf("sign-in to home in the real program, ms, median [min-max] over %d rounds\n", rounds);
    std::printf("  window built -> sign-in screen painted:   %s (the start's splash first)\n",
                qPrintable(spread(signIn)));
    std::printf("    sign-in screen built -> first paint:    %s\n", qPrintable(spread(signInOwn)));
    std::printf("  last code digit -> home screen painted:   %s\n", qPrintable(spread(home)));
    std::printf("    of which: digit -> home screen built:   %s\n", qPrintable(spread(check)));
    std::printf("              built -> first paint:         %s\n", qPrintable(spread(build)));
    std::printf("  ratio home / sign-in per round (target <= 1.20): %s\n", qPrintable(spread(ratio)));
    std::printf("  ratio of the screens' own build -> paint, home / sign-in: %s\n",
                qPrintable(spread(ownRatio)));
    return 0;
}
