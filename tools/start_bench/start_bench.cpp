// Start benchmark: the first "Start TAMSU Studio" of a run, from the click to the studio page
// on screen, against a bare QWebEngineView program opening the same page from the same server.
//
//   dbus-run-session start_bench [rounds] [--idle MS] [--cores LIST] [--disable-gpu] [--before PATH]
//                                [--stalls] [--again] [--heavy] [--hold MS] [--states] [--shot FILE]
//
// The bench serves the page over HTTPS under the Gemini host and runs the backend (a signed-in
// user whose studio address is that page). Each round starts both programs once, each in a fresh
// process pinned with taskset to the same cores (default 2,3), in an order that alternates from
// round to round, on a private Xvfb server. Both keep their web profile between rounds, as a
// returning user's program does; one warm-up round is left out.
//
// Each program waits --idle MS (default 3000) after its first screen (the home screen; the
// yardstick's window) has painted, then clicks Start and reports the marks it passes (see
// child_probe.h): the studio's come from App's phase marks. "visible" is taken from outside:
// the bench reads two pixels of the screen every millisecond until both show the page's colour.
// Reported per mark: the time from the click (median and range), the phase before it, and the
// longest UI-thread stall inside that phase; then the paired ratio studio / bare per round, the
// longest stall from click to visible, the longest stall while the home screen was idle, and the
// memory (PSS of the program with its helpers) just before the click. --before PATH adds the
// studio program (start_bench_studio) of another build to the same rounds, without the warm-up.
// --stalls lists, round by round, every stall over 16 ms from the first screen's paint to the
// page on screen, with the mark before it and the marks made inside it, to find its cause.
// --again then takes each studio program back to the home screen with the mouse's Back button and
// starts the studio once more, a second after the home screen has painted: the second Start of a
// run, whose studio is kept alive, is timed to the page on screen again, with its longest UI stall
// and whether the page loaded anew.
// Each phase also shows the program's own processor time in it (from /proc, its threads summed,
// the web engine's helper processes left out), as a share of one core.
// --heavy serves a page that, like the real studio application, builds a large DOM in script
// steps after it loads and is ready (and magenta) only once built; its marks "build started" and
// "page built" come from the page itself, and the paired ratio is taken to "page built" as well.
// --hold MS keeps the heavy page idle for MS after its load before it builds: the program's
// processor time in the "build started" phase is then the splash's cost with the page idle.
// --states (with --hold of 20000 or more; openbox then manages the screen) measures, during that
// wait, the studio program's processor use for 2 s each with its window on screen, minimised
// (xdotool windowminimize), shaded (wmctrl) and on another desktop (wmctrl -t), as a taskbar, a
// title bar's wheel and a pager ask the window manager.
// --shot FILE saves the screen a second after the studio page's first paint (the splash, with
// --hold), to look at.

#include "config/built_in_settings.h"
#include "support/built_path.h"
#include "support/fake_backend.h"
#include "support/page_server.h"
#include "support/x_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

using namespace tamsu::test;

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Magenta, so that neither the home screen, the splash nor a blank page is taken for it; on a
// layer of its own, since the studio's style rules paint the page's background. The page puts
// the time of its first paint into its title for the "first paint" mark.
const QByteArray kPage =
    "<!DOCTYPE html><html><head><title>Studio</title>"
    "<style>#paint{position:fixed;left:0;top:0;right:0;bottom:0;background:#ff00ff;z-index:-1}</"
    "style><script>"
    "new PerformanceObserver(function (list) { list.getEntries().forEach(function (e) {"
    "  if (!document.title.startsWith('painted '))"
    "    document.title = 'painted ' + (performance.timeOrigin + e.startTime); });"
    "}).observe({type: 'paint', buffered: true});</script></head>"
    "<body><div id='paint'></div><div role='navigation'>chats</div><textarea></textarea></body></html>";

// Like the real application, the page builds its interface by script once it has loaded: rows
// of nested elements, laid out after each step, in steps that leave the page's thread between
// them; only then do the input area (the studio's sign of ready) and the magenta layer over all
// of it appear.
// %HOLD% is the time it stays idle after its load before it builds; a line of text gives it its
// first paint before that.
const char kHeavyPage[] =
    "<!DOCTYPE html><html><head><title>Studio</title>"
    "<style>#paint{position:fixed;left:0;top:0;right:0;bottom:0;background:#ff00ff;z-index:9999;"
    "display:none}.row{display:flex;gap:4px;padding:2px}.row span{border:1px solid #ccc}</style><script>"
    "new PerformanceObserver(function (list) { list.getEntries().forEach(function (e) {"
    "  if (!document.title.startsWith('painted ') && document.title === 'Studio')"
    "    document.title = 'painted ' + (performance.timeOrigin + e.startTime); });"
    "}).observe({type: 'paint', buffered: true});"
    "function now() { return performance.timeOrigin + performance.now(); }"
    "function build() {"
    "  document.title = 'building ' + now();"
    "  var app = document.getElementById('app'), step = 0;"
    "  function next() {"
    "    for (var i = 0; i < 150; i++) {"
    "      var row = document.createElement('div'); row.className = 'row';"
    "      for (var j = 0; j < 6; j++) {"
    "        var cell = document.createElement('span');"
    "        cell.textContent = 'item ' + step + '.' + i + '.' + j + ' ' + Math.random().toString(36);"
    "        row.appendChild(cell); }"
    "      app.appendChild(row); }"
    "    void app.offsetHeight; void getComputedStyle(app.lastChild).width;"
    "    if (++step < 60) { setTimeout(next, 0); return; }"
    "    document.getElementById('paint').style.display = 'block';"
    "    var nav = document.createElement('div'); nav.setAttribute('role', 'navigation');"
    "    nav.textContent = 'chats'; document.body.appendChild(nav);"
    "    document.body.appendChild(document.createElement('textarea'));"
    "    document.title = 'built ' + now(); }"
    "  next(); }"
    "window.addEventListener('load', function () { setTimeout(build, %HOLD%); });"
    "</script></head><body><div id='paint'></div><p>Loading</p><div id='app'></div></body></html>";

// The processor time of a process so far, its threads summed, in nanoseconds.
long long processCpuNs(qint64 pid)
{
    long long total = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// Runs an X tool on the bench's screen and answers its output.
QString runTool(const QProcessEnvironment &env, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Lets the bench's events run for a while.
void waitMs(int ms)
{
    const long long until = monotonicNs() + ms * 1000000LL;
    while (monotonicNs() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(2000);
    }
}

// Reads pixels of the X server's screen.
class ScreenReader {
public:
    bool open(const QString &display)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(display.toLatin1().constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        m_width = it.data->width_in_pixels;
        m_height = it.data->height_in_pixels;
        return true;
    }
    ~ScreenReader()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Both probe points (the screen's centre and a point right of it and below) show magenta.
    bool pageShown()
    {
        return isMagenta(m_width / 2, m_height / 2) && isMagenta(m_width * 2 / 3, m_height * 2 / 3);
    }

    // The colours at the probe points, for a run that never showed the page.
    QString probeColours()
    {
        return QStringLiteral("%1 %2")
            .arg(pixel(m_width / 2, m_height / 2), 6, 16, QLatin1Char('0'))
            .arg(pixel(m_width * 2 / 3, m_height * 2 / 3), 6, 16, QLatin1Char('0'));
    }

    // The whole screen, saved to a file, for a run that never showed the page.
    void save(const QString &path)
    {
        xcb_get_image_cookie_t cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                                      uint16_t(m_width), uint16_t(m_height), ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply)
            return;
        if (xcb_get_image_data_length(reply) >= m_width * m_height * 4)
            QImage(xcb_get_image_data(reply), m_width, m_height, QImage::Format_RGB32).save(path);
        free(reply);
    }

private:
    uint32_t pixel(int x, int y)
    {
        xcb_get_image_cookie_t cookie =
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(x), int16_t(y), 1, 1, ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply)
            return 0;
        uint32_t rgb = 0;
        if (xcb_get_image_data_length(reply) >= 3) {
            const uint8_t *bgrx = xcb_get_image_data(reply);
            rgb = uint32_t(bgrx[2]) << 16 | uint32_t(bgrx[1]) << 8 | bgrx[0];
        }
        free(reply);
        return rgb;
    }

    bool isMagenta(int x, int y)
    {
        const uint32_t rgb = pixel(x, y);
        return (rgb >> 16) > 220 && ((rgb >> 8) & 0xff) < 40 && (rgb & 0xff) > 220;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_width = 0;
    int m_height = 0;
};

struct Stall {
    long long start;
    long long end;
};

struct Run {
    std::map<QByteArray, long long> marks; // first occurrence of each
    std::vector<Stall> stalls;
    long long memoryKb = 0;
    bool loadedAgain = false;                       // the page loaded anew after "click again"
    std::map<QByteArray, long long> cpu;            // the program's processor time when each mark arrived
    std::map<QByteArray, long long> arrived;        // when each mark arrived
    std::vector<std::pair<QString, double>> states; // --states: share of one core in each state
};

// --states: the program's processor use for 2 s in each state of its window that a desktop's
// tools ask the window manager for, the page idle.
std::vector<std::pair<QString, double>> measureStates(const QProcessEnvironment &env, qint64 pid)
{
    const QString clients =
        runTool(env, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    const QString window = clients.section(u'#', 1).split(u',', Qt::SkipEmptyParts).value(0).trimmed();
    const auto wmctrl = [&](QStringList arguments) {
        runTool(env, QStringLiteral("wmctrl"),
                QStringList{QStringLiteral("-i"), QStringLiteral("-r"), window} + arguments);
    };
    const auto share = [pid] {
        waitMs(700);
        const long long cpu = processCpuNs(pid);
        const long long from = monotonicNs();
        waitMs(2000);
        return double(processCpuNs(pid) - cpu) / double(monotonicNs() - from);
    };
    std::vector<std::pair<QString, double>> states;
    states.emplace_back(QStringLiteral("on screen"), share());
    runTool(env, QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    states.emplace_back(QStringLiteral("minimised"), share());
    runTool(env, QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
    wmctrl({QStringLiteral("-b"), QStringLiteral("add,shaded")});
    states.emplace_back(QStringLiteral("shaded"), share());
    wmctrl({QStringLiteral("-b"), QStringLiteral("remove,shaded")});
    wmctrl({QStringLiteral("-t"), QStringLiteral("1")});
    states.emplace_back(QStringLiteral("other desktop"), share());
    wmctrl({QStringLiteral("-t"), QStringLiteral("0")});
    states.emplace_back(QStringLiteral("on screen again"), share());
    return states;
}

// With again, once the page has shown the program goes back home and starts the studio once more
// ("click again" to "visible again").
std::optional<Run> runOnce(const QString &program, const QProcessEnvironment &env, const QString &cores,
                           ScreenReader &screen, bool again, bool states, const QString &shot)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cores, program});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "taskset did not start\n");
        return std::nullopt;
    }
    Run run;
    QByteArray pending;
    QByteArray log;
    const long long deadline = monotonicNs() + 120LL * 1000000000;
    std::optional<long long> visibleAt;
    while (process.state() == QProcess::Running && monotonicNs() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pending += process.readAllStandardError();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            log += line + '\n';
            const QList<QByteArray> words = line.split(' ');
            if (line.startsWith("[mark] ") && words.size() >= 3) {
                const QByteArray name = line.mid(7 + words.at(1).size() + 1);
                if (run.marks.count("click again") && (name == "load requested" || name == "load started"))
                    run.loadedAgain = true;
                run.marks.try_emplace(name, words.at(1).toLongLong());
                run.cpu.try_emplace(name, processCpuNs(process.processId()));
                run.arrived.try_emplace(name, monotonicNs());
            } else if (line.startsWith("[stall] ") && words.size() == 3) {
                run.stalls.push_back({words.at(1).toLongLong(), words.at(2).toLongLong()});
            } else if (line.startsWith("[memory] ") && words.size() >= 3) {
                run.memoryKb = words.at(1).toLongLong();
            }
        }
        if (run.marks.count("click") && !visibleAt && screen.pageShown()) {
            visibleAt = monotonicNs();
            run.marks.emplace("visible", *visibleAt);
            run.cpu.emplace("visible", processCpuNs(process.processId()));
            run.arrived.emplace("visible", *visibleAt);
        }
        if (!shot.isEmpty() && !run.marks.count("shot") && run.marks.count("first paint") &&
            monotonicNs() - run.marks.at("first paint") > 1000000000LL) {
            run.marks.emplace("shot", monotonicNs());
            screen.save(shot);
        }
        if (states && run.states.empty() && run.marks.count("first paint"))
            run.states = measureStates(env, process.processId());
        // Stalls right after the page shows still count; then the run ends.
        if (visibleAt && monotonicNs() - *visibleAt > 500000000LL) {
            if (!again)
                break;
            if (!run.marks.count("again asked")) {
                run.marks.emplace("again asked", monotonicNs());
                process.write("again\n");
            } else if (run.marks.count("click again") && !run.marks.count("visible again") &&
                       screen.pageShown()) {
                run.marks.emplace("visible again", monotonicNs());
            } else if (run.marks.count("visible again") &&
                       monotonicNs() - run.marks.at("visible again") > 300000000LL) {
                break;
            }
        }
        if (!run.marks.count("click"))
            QThread::usleep(500);
    }
    if (!visibleAt || (again && !run.marks.count("visible again")))
        screen.save(QStringLiteral("/tmp/start_bench_never_shown.png"));
    process.write("quit\n");
    process.closeWriteChannel();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!visibleAt || (again && !run.marks.count("visible again"))) {
        std::fprintf(stderr, "%s never showed the page%s (probe colours %s):\n%s%s\n", qPrintable(program),
                     visibleAt ? " again" : "", qPrintable(screen.probeColours()), log.constData(),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString spread(const std::vector<double> &values)
{
    if (values.empty())
        return QStringLiteral("-");
    return QStringLiteral("%1 [%2-%3]")
        .arg(median(values), 0, 'f', 0)
        .arg(*std::min_element(values.begin(), values.end()), 0, 'f', 0)
        .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 0);
}

// Longest part of any stall inside [from, to], in ms.
double longestStallWithin(const std::vector<Stall> &stalls, long long from, long long to)
{
    long long longest = 0;
    for (const Stall &s : stalls)
        longest = std::max(longest, std::min(s.end, to) - std::max(s.start, from));
    return double(longest) / 1e6;
}

struct Subject {
    const char *label;
    QString program;
    QStringList extraEnvironment;  // NAME=value
    std::vector<QByteArray> marks; // in the order of the road; "click" first, "visible" last
    std::vector<Run> runs;
    bool startsAgain = false; // the studio, kept alive, can be started a second time
};

// The second Start of a run: from "click again" to the page on screen again.
void printSecondStart(const Subject &subject)
{
    std::vector<double> took;
    std::vector<double> stall;
    int loaded = 0;
    for (const Run &run : subject.runs) {
        const long long click = run.marks.at("click again");
        const long long visible = run.marks.at("visible again");
        took.push_back(double(visible - click) / 1e6);
        stall.push_back(longestStallWithin(run.stalls, click, visible));
        loaded += run.loadedAgain ? 1 : 0;
    }
    std::printf(
        "  second Start (back home, Start again): %s ms to the page on screen, longest UI stall %s ms; "
        "the page loaded anew in %d of %zu rounds\n",
        qPrintable(spread(took)), qPrintable(spread(stall)), loaded, subject.runs.size());
}

void printTable(const Subject &subject)
{
    std::printf("\n%s (ms from the click; median [min-max] over %zu rounds)\n", subject.label,
                subject.runs.size());
    std::printf("  %-16s %22s %22s %22s %9s %18s\n", "mark", "from click", "phase before it",
                "longest stall in phase", "prepared", "CPU in phase, %");
    for (size_t m = 1; m < subject.marks.size(); ++m) {
        std::vector<double> at;
        std::vector<double> phase;
        std::vector<double> stall;
        std::vector<double> cpu;
        int prepared = 0;
        for (const Run &run : subject.runs) {
            const long long click = run.marks.at("click");
            const auto found = run.marks.find(subject.marks[m]);
            if (found == run.marks.end())
                continue;
            // The latest earlier mark of the road that this run passed, or the click.
            long long previous = click;
            QByteArray previousName = "click";
            for (size_t k = 1; k < m; ++k) {
                const auto earlier = run.marks.find(subject.marks[k]);
                if (earlier != run.marks.end() && earlier->second > previous) {
                    previous = earlier->second;
                    previousName = subject.marks[k];
                }
            }
            // The processor time between the arrivals of the two marks.
            const auto arrivedAt = run.arrived.find(subject.marks[m]);
            const auto arrivedBefore = run.arrived.find(previousName);
            if (arrivedAt != run.arrived.end() && arrivedBefore != run.arrived.end() &&
                arrivedAt->second - arrivedBefore->second > 20000000LL)
                cpu.push_back(100.0 * double(run.cpu.at(subject.marks[m]) - run.cpu.at(previousName)) /
                              double(arrivedAt->second - arrivedBefore->second));
            const long long end = std::max(found->second, click);
            if (found->second < click)
                ++prepared;
            at.push_back(double(found->second - click) / 1e6);
            phase.push_back(double(std::max(0LL, end - previous)) / 1e6);
            stall.push_back(longestStallWithin(run.stalls, previous, end));
        }
        std::printf("  %-16s %22s %22s %22s %9d %18s\n", subject.marks[m].constData(), qPrintable(spread(at)),
                    qPrintable(spread(phase)), qPrintable(spread(stall)), prepared, qPrintable(spread(cpu)));
    }
    std::vector<double> clickToVisible;
    std::vector<double> idleStall;
    std::vector<double> memory;
    for (const Run &run : subject.runs) {
        clickToVisible.push_back(
            longestStallWithin(run.stalls, run.marks.at("click"), run.marks.at("visible")));
        const auto painted = run.marks.find("home painted");
        if (painted != run.marks.end())
            idleStall.push_back(
                longestStallWithin(run.stalls, painted->second + 200000000LL, run.marks.at("click")));
        memory.push_back(double(run.memoryKb) / 1024);
    }
    std::printf("  longest UI stall, click to visible: %s ms\n", qPrintable(spread(clickToVisible)));
    std::printf("  longest UI stall while the first screen is idle (from 200 ms after its paint to the "
                "click): %s ms\n",
                qPrintable(spread(idleStall)));
    std::printf("  memory (PSS, program and helpers) just before the click: %s MB\n",
                qPrintable(spread(memory)));
    if (!subject.runs.empty() && !subject.runs.front().states.empty()) {
        std::printf("  processor use with the page idle, %% of one core, by window state:\n");
        for (size_t k = 0; k < subject.runs.front().states.size(); ++k) {
            std::vector<double> shares;
            for (const Run &run : subject.runs)
                shares.push_back(100 * run.states.at(k).second);
            std::printf("    %-16s %s\n", qPrintable(subject.runs.front().states.at(k).first),
                        qPrintable(QStringLiteral("%1 [%2-%3]")
                                       .arg(median(shares), 0, 'f', 1)
                                       .arg(*std::min_element(shares.begin(), shares.end()), 0, 'f', 1)
                                       .arg(*std::max_element(shares.begin(), shares.end()), 0, 'f', 1)));
        }
    }
}

// Each stall over 16 ms from the first screen's paint to the page on screen, placed among the
// marks: the last one before it began, and those made while it lasted (the work that stalled).
void printStalls(const Subject &subject)
{
    std::printf("\n%s: stalls over 16 ms (ms from the click)\n", subject.label);
    for (size_t i = 0; i < subject.runs.size(); ++i) {
        const Run &run = subject.runs[i];
        const long long click = run.marks.at("click");
        const auto painted = run.marks.find("home painted");
        const long long from = painted == run.marks.end() ? click : painted->second;
        std::printf("  round %zu:\n", i + 1);
        for (const Stall &stall : run.stalls) {
            if (stall.end < from || stall.start > run.marks.at("visible") ||
                stall.end - stall.start < 16000000)
                continue;
            QByteArray before = "-";
            long long beforeAt = from - 1;
            QByteArrayList inside;
            for (const auto &[name, at] : run.marks) {
                if (at <= stall.start && at > beforeAt) {
                    before = name;
                    beforeAt = at;
                } else if (at > stall.start && at <= stall.end) {
                    inside.append(name);
                }
            }
            std::printf("    %5.0f ms at %+7.0f, after \"%s\"%s%s\n", double(stall.end - stall.start) / 1e6,
                        double(stall.start - click) / 1e6, before.constData(),
                        inside.isEmpty() ? "" : ", made: ", inside.join(", ").constData());
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rounds = 7;
    int idleMs = 3000;
    QString cores = QStringLiteral("2,3");
    bool disableGpu = false;
    QString before;
    bool listStalls = false;
    bool again = false;
    bool heavy = false;
    int holdMs = 0;
    bool states = false;
    QString shot;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--idle") && i + 1 < args.size())
            idleMs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--cores") && i + 1 < args.size())
            cores = args.at(++i);
        else if (args.at(i) == QLatin1String("--disable-gpu"))
            disableGpu = true;
        else if (args.at(i) == QLatin1String("--before") && i + 1 < args.size())
            before = args.at(++i);
        else if (args.at(i) == QLatin1String("--stalls"))
            listStalls = true;
        else if (args.at(i) == QLatin1String("--again"))
            again = true;
        else if (args.at(i) == QLatin1String("--heavy"))
            heavy = true;
        else if (args.at(i) == QLatin1String("--hold") && i + 1 < args.size())
            holdMs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--states"))
            states = true;
        else if (args.at(i) == QLatin1String("--shot") && i + 1 < args.size())
            shot = args.at(++i);
        else if (args.at(i).toInt() > 0)
            rounds = args.at(i).toInt();
    }

    PageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the page server needs the openssl tool\n");
        return 1;
    }
    const QString gemini = QString::fromLatin1(tamsu::builtin::kGeminiOrigin);
    server.configureWebEngine({QUrl(gemini).host()});
    heavy = heavy || holdMs > 0 || states;
    if (states && holdMs < 20000)
        holdMs = 20000;
    server.setPage(QStringLiteral("/app"),
                   heavy ? QByteArray(kHeavyPage).replace("%HOLD%", QByteArray::number(holdMs)) : kPage);
    const QString address = gemini + QStringLiteral("/app");

    FakeBackend backend;
    FakeBackend::User asha;
    asha.mobile = QStringLiteral("9876543210");
    asha.name = QStringLiteral("Asha Rao");
    asha.firstName = QStringLiteral("Asha");
    asha.lastName = QStringLiteral("Rao");
    const qint64 user = backend.addUser(asha);
    backend.setWebViewUrl(address);

    XServer display;
    if (!display.start(QStringLiteral("1920x1080x24"))) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QTemporaryDir home;
    // The window manager that --states asks, as a desktop's taskbar and pager do.
    QProcess windowManager;
    if (states) {
        windowManager.setProcessEnvironment(display.environment(home));
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager.waitForStarted()) {
            std::fprintf(stderr, "openbox did not start\n");
            return 1;
        }
    }
    ScreenReader screen;
    if (!screen.open(display.display())) {
        std::fprintf(stderr, "cannot read the screen of %s\n", qPrintable(display.display()));
        return 1;
    }
    QProcessEnvironment env = display.environment(home);
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    if (disableGpu)
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   env.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")) +
                       QStringLiteral(" --disable-gpu"));
    env.insert(QStringLiteral("START_BENCH_IDLE_MS"), QString::number(idleMs));
    env.insert(QStringLiteral("START_BENCH_URL"), address);
    env.insert(QStringLiteral("START_BENCH_BACKEND"), backend.origin());
    env.insert(QStringLiteral("START_BENCH_PROFILE"), home.filePath(QStringLiteral("bare-profile")));
    env.insert(QStringLiteral("TAMSU_DATA_DIR"), home.filePath(QStringLiteral("studio-data")));

    std::vector<QByteArray> studioMarks{"click",          "session checked", "module loaded", "gl context",
                                        "profile",        "spare page",      "studio ready",  "view created",
                                        "load requested", "load started",    "first paint",   "page ready",
                                        "splash hidden",  "visible"};
    std::vector<QByteArray> bareMarks{"click",       "profile",    "view created", "load started",
                                      "first paint", "page ready", "visible"};
    if (heavy) {
        // The bare view's "page ready" is its load's end, long before the page is built.
        for (std::vector<QByteArray> *marks : {&studioMarks, &bareMarks}) {
            const auto painted = std::find(marks->begin(), marks->end(), QByteArray("first paint"));
            marks->insert(painted + 1, {"build started", "page built"});
        }
    }
    std::vector<Subject> subjects{
        {"bare QWebEngineView", builtPath(BARE_CHILD_PATH), {}, bareMarks, {}},
        {"TAMSU Studio", builtPath(STUDIO_CHILD_PATH), {}, studioMarks, {}, true},
        {"TAMSU Studio without the engine's warm-up",
         builtPath(STUDIO_CHILD_PATH),
         {QStringLiteral("START_BENCH_NO_WARM_UP=1")},
         studioMarks,
         {},
         true},
    };
    if (!before.isEmpty())
        subjects.push_back({"TAMSU Studio of the --before build",
                            before,
                            {QStringLiteral("START_BENCH_NO_WARM_UP=1")},
                            studioMarks,
                            {},
                            true});
    for (int round = 0; round <= rounds; ++round) {
        for (size_t turn = 0; turn < subjects.size(); ++turn) {
            Subject &subject = subjects[(turn + size_t(round)) % subjects.size()];
            QProcessEnvironment runEnv = env;
            runEnv.insert(QStringLiteral("START_BENCH_TOKEN"), backend.issueToken(user));
            for (const QString &variable : subject.extraEnvironment)
                runEnv.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
            std::optional<Run> run =
                runOnce(subject.program, runEnv, cores, screen, again && subject.startsAgain,
                        states && subject.startsAgain, subject.startsAgain ? shot : QString());
            if (!run)
                return 1;
            if (round > 0) // the first round warms the disk cache and the profiles
                subject.runs.push_back(std::move(*run));
        }
        std::fprintf(stderr, "round %d of %d done\n", round, rounds);
    }

    std::printf(
        "Start to the studio page on screen; %d rounds after one warm-up, cores %s, idle %d ms before "
        "the click%s%s\n",
        rounds, qPrintable(cores), idleMs, disableGpu ? ", --disable-gpu" : "",
        heavy ? qPrintable(QStringLiteral(", the heavy page (held %1 ms)").arg(holdMs)) : "");
    for (const Subject &subject : subjects) {
        printTable(subject);
        if (again && subject.startsAgain)
            printSecondStart(subject);
    }
    if (listStalls) {
        for (const Subject &subject : subjects)
            printStalls(subject);
    }
    std::vector<QByteArray> ends{"visible"};
    if (heavy)
        ends.push_back("page built");
    for (const QByteArray &end : ends) {
        const auto took = [&end](const Run &run) {
            return double(run.marks.at(end) - run.marks.at("click"));
        };
        std::printf("\nclick to %s, paired by round with the bare web view:\n", end.constData());
        for (size_t k = 1; k < subjects.size(); ++k) {
            std::vector<double> ratios;
            for (size_t i = 0; i < subjects[k].runs.size(); ++i) {
                // Another build's program may not report the page's own marks.
                if (subjects[k].runs[i].marks.count(end) && subjects[0].runs[i].marks.count(end))
                    ratios.push_back(took(subjects[k].runs[i]) / took(subjects[0].runs[i]));
            }
            if (ratios.empty())
                continue;
            std::sort(ratios.begin(), ratios.end());
            std::printf("  %-44s median %.2f, range %.2f-%.2f\n", subjects[k].label, median(ratios),
                        ratios.front(), ratios.back());
        }
    }
    if (windowManager.state() != QProcess::NotRunning) {
        windowManager.terminate();
        windowManager.waitForFinished(5000);
    }
    return 0;
}
