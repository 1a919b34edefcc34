#pragma once

// What both measured programs of start_bench report on stderr, one line each, times on the
// monotonic clock in nanoseconds (the same clock in every process of the machine):
//   [mark] <ns> <name>        a moment on the way from Start to the page ("click", "profile", ...)
//   [stall] <start> <end>     the UI thread ran no timer for longer than kStall
//   [memory] <kB> <label>     proportional set size of the program and its helper processes
// They quit when a line arrives on stdin.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace start_bench {

inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline void markAt(long long ns, const char *name)
{
    std::fprintf(stderr, "[mark] %lld %s\n", ns, name);
    std::fflush(stderr);
}

inline void mark(const char *name)
{
    markAt(monotonicNs(), name);
}

// A 1 ms timer on the UI thread; a gap longer than kStall between its ticks is a stall.
class StallReporter : public QObject {
public:
    static constexpr long long kStall = 8000000;

    explicit StallReporter(QObject *parent)
        : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const long long now = monotonicNs();
            if (now - m_last > kStall) {
                std::fprintf(stderr, "[stall] %lld %lld\n", m_last, now);
                std::fflush(stderr);
            }
            m_last = now;
        });
        m_last = monotonicNs();
        m_timer.start();
    }

private:
    QTimer m_timer;
    long long m_last = 0;
};

// Proportional set size in kB of a process and all its descendants (Qt WebEngine's helpers).
inline long long treePssKb(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            children[rest.at(1).toLongLong()].append(pid);
    }
    long long total = 0;
    QList<qint64> pending{root};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        pending += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &row : rollup.readAll().split('\n')) {
            if (row.startsWith("Pss:"))
                total += row.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

inline void reportMemory(const char *label)
{
    std::fprintf(stderr, "[memory] %lld %s\n", treePssKb(getpid()), label);
    std::fflush(stderr);
}

// Watches a web view's title, where the bench's pages put the time of their moments as
// "<moment> <epoch ms>": "painted" (their first paint) becomes the mark "first paint"; the heavy
// page's "building" and "built" become "build started" and "page built". Connected by the signal's
// name: the studio's program does not link Qt WebEngine.
class FirstPaintWatcher : public QObject {
    Q_OBJECT
public:
    static void watch(QObject *webView)
    {
        auto *watcher = new FirstPaintWatcher(webView);
        QObject::connect(webView, SIGNAL(titleChanged(QString)), watcher, SLOT(onTitle(QString)));
    }

private Q_SLOTS:
    void onTitle(const QString &title)
    {
        static const QList<QPair<QString, const char *>> moments{
            {QStringLiteral("painted"), "first paint"},
            {QStringLiteral("building"), "build started"},
            {QStringLiteral("built"), "page built"}};
        for (const auto &[moment, mark] : moments) {
            if (m_reported.contains(moment) || title.section(u' ', 0, 0) != moment)
                continue;
            m_reported.append(moment);
            const double agoMs =
                double(QDateTime::currentMSecsSinceEpoch()) - title.section(u' ', 1).toDouble();
            markAt(monotonicNs() - static_cast<long long>(agoMs * 1e6), mark);
        }
    }

private:
    using QObject::QObject;
    QStringList m_reported;
};

// Reads the bench's lines on stdin: "again" goes to onAgain when the program has one; anything
// else, or the end of input, quits the application (the bench is done with this run).
inline void quitOnInput(QCoreApplication &app, std::function<void()> onAgain = {})
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, onAgain] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got > 0 && onAgain && QByteArray(line, got).trimmed() == "again")
            onAgain();
        else
            app.quit();
    });
}

} // namespace start_bench
