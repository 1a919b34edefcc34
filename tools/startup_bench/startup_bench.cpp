// Start-up benchmark: how long TAMSU_Studio takes from process start to its first painted
// frame, against a bare Qt Widgets window program measured in the same run.
//
//   startup_bench [runs] [--offscreen] [--no-wm] [--compare PATH]
//
// Each program runs in a private D-Bus session on a private Xvfb server, with openbox when
// it is installed (so the window really gets maximised) unless --no-wm is given, or on
// Qt's offscreen platform with --offscreen. A probe preloaded into the program reports the
// moment the frame that shows its first screen (the splash screen) was painted; the time is
// taken from just before the process is started. Every round runs each program once, in an
// order that rotates from round to round, after one warm-up run each; each round's time of
// the studio is divided by that round's time of the bare window with a menu bar (the paired
// ratio), and the median and spread of those ratios are reported. --compare PATH adds another
// build of the program to the same rounds (a before/after comparison against one yardstick).
//
// Besides the bare windows, the same bare window linked against App shows the floor: every
// library the program loads at start and their start-up code, none of the program's own work
// (the web engine is not among them: App loads its module with the first web view); once as Qt
// starts it and once with the web engine's OpenGL context deferred, as the host does. The
// benchmark also checks that no Qt WebEngine process has been started by the time the studio's
// first frame is up.

#include "support/built_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A private session bus, as a desktop session has one (without it Qt's menu bar looks for
// a global menu service by starting a bus of its own, which no desktop user pays for).
struct SessionBus {
    QProcess daemon;
    QString address;

    ~SessionBus()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(3000);
        }
    }

    bool start()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted())
            return false;
        QByteArray output;
        while (!output.contains('\n') && daemon.waitForReadyRead(10000))
            output += daemon.readAllStandardOutput();
        address = QString::fromLatin1(output.trimmed());
        return !address.isEmpty();
    }
};

struct Display {
    QProcess server;
    QProcess windowManager;
    QString name;

    ~Display()
    {
        for (QProcess *process : {&windowManager, &server}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(3000);
            }
        }
    }

    bool start(bool withWindowManager)
    {
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        if (!server.waitForStarted())
            return false;
        QByteArray output;
        while (!output.contains('\n') && server.waitForReadyRead(10000))
            output += server.readAllStandardOutput();
        if (!output.contains('\n'))
            return false;
        name = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
        if (withWindowManager) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), name);
            windowManager.setProcessEnvironment(env);
            windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            windowManager.waitForStarted();
            // Give the window manager a moment to take over the screen.
            QThread::msleep(500);
        }
        return true;
    }
};

// Child processes of `pid` whose name begins with "QtWebEngine".
int webEngineChildren(qint64 pid)
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QString name = line.mid(open + 1, close - open - 1);
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid &&
            name.startsWith(QStringLiteral("QtWebEngine")))
            ++count;
    }
    return count;
}

struct Run {
    double ms = 0;
    double appReadyMs = 0;
    int webEngineProcesses = 0;
};

std::optional<Run> measure(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &environment, bool checkWebEngine)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const long long started = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    QByteArray errors;
    std::optional<long long> frameAt;
    while (!frameAt && process.waitForReadyRead(20000)) {
        errors += process.readAll();
        const qsizetype at = errors.indexOf("[first-frame] ");
        const qsizetype end = at < 0 ? -1 : errors.indexOf('\n', at);
        if (end > at)
            frameAt = errors.mid(at + 14, end - at - 14).toLongLong();
    }
    Run run;
    if (frameAt) {
        run.ms = double(*frameAt - started) / 1e6;
        const qsizetype ready = errors.indexOf("[app-ready] ");
        if (ready >= 0)
            run.appReadyMs =
                double(errors.mid(ready + 12, errors.indexOf('\n', ready) - ready - 12).toLongLong() -
                       started) /
                1e6;
        if (checkWebEngine) {
            // A little later too: nothing may have started the web engine behind the first frame.
            QThread::msleep(300);
            run.webEngineProcesses = webEngineChildren(process.processId());
        }
    }
    process.kill();
    process.waitForFinished(5000);
    if (!frameAt) {
        std::fprintf(stderr, "%s never painted a frame:\n%s\n", qPrintable(program), errors.constData());
        return std::nullopt;
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const double at = fraction * double(values.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool offscreen = args.contains(QStringLiteral("--offscreen"));
    int runs = 30;
    QStringList compared;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--compare") && i + 1 < args.size())
            compared.append(args.at(++i));
        else if (args.at(i).toInt() > 0)
            runs = args.at(i).toInt();
    }

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), tamsu::test::builtPath(PROBE_PATH));
    // Whatever the programs store goes to a throw-away home.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    SessionBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);

    Display display;
    const bool withWindowManager = !args.contains(QStringLiteral("--no-wm")) &&
                                   !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
    if (offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        if (!display.start(withWindowManager)) {
            std::fprintf(stderr, "Xvfb did not start; try --offscreen\n");
            return 1;
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.name);
    }
    // The studio's first frame is the one that shows its splash screen.
    QProcessEnvironment studioEnv = env;
    studioEnv.insert(QStringLiteral("TAMSU_FIRST_FRAME_WIDGET"), QStringLiteral("splashScreen"));

    struct Subject {
        QByteArray label;
        QString program;
        QStringList arguments;
        bool isStudio;
        std::vector<double> frameMs;
        std::vector<double> readyMs;
    };
    const QString menu = QStringLiteral("--menu");
    std::vector<Subject> subjects{
        {"bare window", tamsu::test::builtPath(BARE_PATH), {}, false, {}, {}},
        {"bare window + menu bar", tamsu::test::builtPath(BARE_PATH), {menu}, false, {}, {}},
        {"  + App's libraries", tamsu::test::builtPath(BARE_APP_PATH), {menu}, false, {}, {}},
        {"  + App's libraries, GL deferred",
         tamsu::test::builtPath(BARE_APP_PATH),
         {menu, QStringLiteral("--defer-gl")},
         false,
         {},
         {}},
        {"TAMSU_Studio", tamsu::test::builtPath(STUDIO_PATH), {}, true, {}, {}},
    };
    for (const QString &path : compared)
        subjects.push_back({"TAMSU_Studio at " + path.toLocal8Bit(), path, {}, true, {}, {}});
    constexpr size_t kYardstick = 1;
    // Warm-up: the first start of each program reads its libraries from disk.
    for (const Subject &subject : subjects) {
        if (!measure(subject.program, subject.arguments, subject.isStudio ? studioEnv : env, false))
            return 1;
    }

    int webEngineProcesses = 0;
    for (int i = 0; i < runs; ++i) {
        // Rotate the order so no program always runs right after the same other one.
        for (size_t turn = 0; turn < subjects.size(); ++turn) {
            Subject &subject = subjects[(turn + size_t(i)) % subjects.size()];
            const std::optional<Run> run = measure(subject.program, subject.arguments,
                                                   subject.isStudio ? studioEnv : env, subject.isStudio);
            if (!run)
                return 1;
            subject.frameMs.push_back(run->ms);
            subject.readyMs.push_back(run->appReadyMs);
            webEngineProcesses = std::max(webEngineProcesses, run->webEngineProcesses);
        }
    }

    std::printf("platform: %s\n", offscreen ? "offscreen" : withWindowManager ? "Xvfb + openbox" : "Xvfb");
    std::printf("rounds: %d, each program once per round (after one warm-up run each)\n", runs);
    std::printf("%-34s %12s %12s %21s %16s\n", "program", "first frame", "app object", "first frame p25-p75",
                "min-max");
    const std::vector<double> &yardstick = subjects[kYardstick].frameMs;
    for (const Subject &subject : subjects) {
        std::printf("%-34s %9.1f ms %9.1f ms %8.1f-%6.1f ms %7.1f-%6.1f ms\n", subject.label.constData(),
                    median(subject.frameMs), median(subject.readyMs), percentile(subject.frameMs, 0.25),
                    percentile(subject.frameMs, 0.75),
                    *std::min_element(subject.frameMs.begin(), subject.frameMs.end()),
                    *std::max_element(subject.frameMs.begin(), subject.frameMs.end()));
    }
    std::printf("\npaired ratios to the bare window with a menu bar (same round):\n");
    std::printf("%-34s %8s %15s %15s\n", "program", "median", "p25-p75", "min-max");
    for (size_t k = 0; k < subjects.size(); ++k) {
        if (k == kYardstick)
            continue;
        std::vector<double> ratios;
        for (size_t i = 0; i < yardstick.size(); ++i)
            ratios.push_back(subjects[k].frameMs[i] / yardstick[i]);
        std::printf("%-34s %8.2f %7.2f-%6.2f %7.2f-%6.2f\n", subjects[k].label.constData(), median(ratios),
                    percentile(ratios, 0.25), percentile(ratios, 0.75),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    std::printf("aim for TAMSU_Studio: at most 1.30; the machine may be shared: compare within one run\n");
    std::printf("web engine processes at the studio's first frame: %d\n", webEngineProcesses);
    return 0;
}
