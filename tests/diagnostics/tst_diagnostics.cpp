/*
 * Exercises StudioDiagnostics: how it formats timestamps, appends to browser.log, replaces named
 * files, picks its folder from TAMSU_DIAG, and runs a delayed snapshot. The snapshot evaluates the
 * probe script, asks for the page source and then for a screenshot, and reaches the view only
 * through a controller getter. SnapshotProbe stands in for that view and counts getter calls and
 * source requests, so each test can tell how far a snapshot got. Every test writes into a "diag"
 * folder under one temporary dir; init creates it and cleanup removes it, so files from one test
 * never reach the next.
 */
#include "studio/app/diagnostics.h"

#include "support/fake_web_view_controller.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// Returns "<missing>" instead of empty bytes when the file cannot be opened, so an absent file
// never passes a comparison with expected empty content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds a system_clock point from a local wall-clock date and time plus extra microseconds. For
// example, 09:03:07.120 with 456 gives msecs * 1000 + 456 µs, which the timestamp rows expect to
// print as ".120456".
std::chrono::system_clock::time_point localTime(QDate date, QTime time, int micros)
{
    const qint64 msecs = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    return std::chrono::system_clock::time_point(std::chrono::microseconds(msecs * 1000 + micros));
}

// The controller the snapshot sees, and what the snapshot did with it.
struct SnapshotProbe {
    // Fake view whose queued script results and screenshot decide what the snapshot writes to
    // diag.txt and view.png.
    test::FakeWebViewController controller;
    // When false, the getter returns null, standing for a main view that is gone.
    bool present = true;
    int getterCalls = 0;
    int sourceRequests = 0;
    bool sourceThrows = false;

    // Counts every call, so tests can see whether the snapshot asked for the view once (before the
    // probe) or twice (again before the screenshot).
    StudioDiagnostics::ControllerGetter getter()
    {
        return [this]() -> WebViewController * {
            ++getterCalls;
            return present ? &controller : nullptr;
        };
    }
    // Counted coroutine; with sourceThrows set it fails, so a test can check that the rest of the
    // snapshot still runs.
    StudioDiagnostics::SourceRequest source()
    {
        return [this]() -> QCoro::Task<void> {
            ++sourceRequests;
            if (sourceThrows)
                throw std::runtime_error("page gone");
            co_return;
        };
    }
};

} // namespace

class TestDiagnostics : public QObject {
    Q_OBJECT
private:
    // One temporary root for the whole class; folder() is its "diag" subfolder, recreated per
    // test.
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.filePath("diag"); }

private Q_SLOTS:
    void init() { QVERIFY(QDir().mkpath(folder())); }
    void cleanup() { QDir(folder()).removeRecursively(); }

    // The rows expect three fractional digits when the extra microseconds are zero and six when
    // they are not, zero-padded (5 gives "120005"), on a 24-hour clock, down to one microsecond
    // past midnight.
    void timestamp_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("milliseconds only")
            << QDate(2024, 5, 1) << QTime(9, 3, 7, 120) << 0 << "2024-05-01T09:03:07.120";
        QTest::newRow("with microseconds")
            << QDate(2024, 5, 1) << QTime(9, 3, 7, 120) << 456 << "2024-05-01T09:03:07.120456";
        QTest::newRow("small microseconds padded")
            << QDate(2024, 5, 1) << QTime(9, 3, 7, 120) << 5 << "2024-05-01T09:03:07.120005";
        QTest::newRow("zero milliseconds")
            << QDate(2023, 12, 31) << QTime(23, 59, 59, 0) << 0 << "2023-12-31T23:59:59.000";
        QTest::newRow("24-hour clock")
            << QDate(2024, 11, 9) << QTime(15, 4, 5, 9) << 900 << "2024-11-09T15:04:05.009900";
        QTest::newRow("midnight") << QDate(2025, 1, 2) << QTime(0, 0, 0, 0) << 1
                                  << "2025-01-02T00:00:00.000001";
    }
    void timestamp()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, micros);
        QFETCH(QString, text);
        QCOMPARE(StudioDiagnostics::timestamp(localTime(date, time, micros)), text);
    }

    // Two writers on one folder must append in call order. Each line ends in a newline, so
    // splitting three lines gives four parts with an empty last one. The pattern allows three or
    // six fractional digits because the microseconds at call time vary. The arrow in the second
    // message checks that UTF-8 text survives.
    void logAppendsLinesInCallOrder()
    {
        StudioDiagnostics diagnostics(folder());
        diagnostics.log(QStringLiteral("splash show"));
        diagnostics.log(QStringLiteral("google sign-in → null"));
        // A temporary second writer; its line must land after the first writer's lines, not
        // replace them.
        StudioDiagnostics(folder()).log(QStringLiteral("splash hide")); // another writer appends too

        const QStringList lines = QString::fromUtf8(contentOf(folder() + "/browser.log")).split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.last(), QString());
        const QRegularExpression shape(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})? (.*)$"));
        const QStringList messages{"splash show", "google sign-in → null", "splash hide"};
        for (int i = 0; i < 3; ++i) {
            const QRegularExpressionMatch match = shape.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(match.captured(2), messages.at(i));
        }
    }

    // Writing the same name twice must leave only the second text. The six bytes with an embedded
    // NUL, given with an explicit length, check that writeBytes keeps binary data whole.
    void writeReplacesContent()
    {
        StudioDiagnostics diagnostics(folder());
        diagnostics.writeText(QStringLiteral("phone-url.txt"),
                              QStringLiteral("https://relay.example/r/long-room"));
        diagnostics.writeText(QStringLiteral("phone-url.txt"), QStringLiteral("ünïcode"));
        QCOMPARE(contentOf(folder() + "/phone-url.txt"), QStringLiteral("ünïcode").toUtf8());
        diagnostics.writeBytes(QStringLiteral("view.png"), QByteArray("\x89PNG\0\1", 6));
        QCOMPARE(contentOf(folder() + "/view.png"), QByteArray("\x89PNG\0\1", 6));
    }

    // The current dir is set to the temporary root, so any write to a relative path would show up
    // there. After 50 ms the getter has not been called, and only the empty "diag" made by init
    // exists.
    void withoutFolderNothingIsWritten()
    {
        QDir::setCurrent(m_dir.path());
        StudioDiagnostics diagnostics(std::nullopt);
        diagnostics.log(QStringLiteral("splash show"));
        diagnostics.writeText(QStringLiteral("diag.txt"), QStringLiteral("x"));
        diagnostics.writeBytes(QStringLiteral("view.png"), "x");
        SnapshotProbe probe;
        diagnostics.setSnapshotDelay(0ms);
        diagnostics.scheduleSnapshot(probe.getter(), probe.source());
        QTest::qWait(50);
        QCOMPARE(probe.getterCalls, 0);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"diag"});
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Rows: a blank value leaves diagnostics off; nested parents are created; surrounding blanks
    // are trimmed. "blocker/sub" cannot be made because the test creates "blocker" as a file, so
    // the folder stays unset and nothing new appears.
    void folderComesFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("on");
        QTest::newRow("blank keeps diagnostics off") << QByteArray("   ") << "" << false;
        QTest::newRow("missing parents are created") << QByteArray("a/b/c") << "a/b/c" << true;
        QTest::newRow("trimmed") << QByteArray("  x  ") << "x" << true;
        QTest::newRow("cannot be created") << QByteArray("blocker/sub") << "" << false;
    }
    void folderComesFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, relative);
        QFETCH(bool, on);
        // A fresh working dir per row, so relative paths from TAMSU_DIAG are created inside it and
        // checked there.
        QTemporaryDir cwd;
        QDir::setCurrent(cwd.path());
        QFile blocker(cwd.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The variable is set only around construction and put back right after, so the checks
        // below depend on the value read when the object was built.
        const QByteArray previous = qgetenv("TAMSU_DIAG");
        qputenv("TAMSU_DIAG", value);
        const StudioDiagnostics diagnostics;
        qputenv("TAMSU_DIAG", previous);

        QCOMPARE(diagnostics.folder().has_value(), on);
        if (on) {
            QCOMPARE(*diagnostics.folder(), relative);
            QVERIFY(QFileInfo(cwd.filePath(relative)).isDir());
        } else {
            QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"blocker"});
        }
    }

    // Once the folder is deleted, later writes must not create it again.
    void removedFolderStaysRemoved()
    {
        StudioDiagnostics diagnostics(folder());
        diagnostics.log(QStringLiteral("splash show"));
        QVERIFY(QDir(folder()).removeRecursively());
        diagnostics.log(QStringLiteral("splash hide"));
        diagnostics.writeText(QStringLiteral("diag.txt"), QStringLiteral("x"));
        diagnostics.writeBytes(QStringLiteral("view.png"), "x");
        QVERIFY(!QFileInfo::exists(folder()));
    }

    // Rows: a JSON string result is written as its decoded text; any other value is written as
    // compact JSON; null becomes "null"; a failed probe writes "probe failed: " followed by the
    // script error.
    void snapshotWritesProbeSourceAndScreenshot_data()
    {
        QTest::addColumn<bool>("probeOk");
        QTest::addColumn<QByteArray>("json"); // the page's answer
        QTest::addColumn<QByteArray>("diag");
        QTest::newRow("text result as it is") << true << QByteArray("\"{\\n  \\\"url\\\": \\\"x\\\"\\n}\"")
                                              << QByteArray("{\n  \"url\": \"x\"\n}");
        QTest::newRow("other result as JSON")
            << true << QByteArray("{\"a\":[1,true,null]}") << QByteArray("{\"a\":[1,true,null]}");
        QTest::newRow("null result") << true << QByteArray("null") << QByteArray("null");
        QTest::newRow("failed probe")
            << false << QByteArray() << QByteArray("probe failed: ReferenceError: x");
    }
    void snapshotWritesProbeSourceAndScreenshot()
    {
        QFETCH(bool, probeOk);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, diag);
        SnapshotProbe probe;
        ScriptResult result;
        result.ok = probeOk;
        if (probeOk)
            result.value = nlohmann::json::parse(json.toStdString());
        else
            result.error = QStringLiteral("ReferenceError: x");
        // The fake hands this result to the next script evaluation, which is the probe.
        probe.controller.queueScriptResult(result);
        probe.controller.screenshot = QByteArray("\x89PNG-bytes");

        StudioDiagnostics diagnostics(folder());
        diagnostics.setSnapshotDelay(0ms);
        diagnostics.scheduleSnapshot(probe.getter(), probe.source());
        // The test waits for view.png and then checks diag.txt, so the probe file is expected to
        // exist once the screenshot does.
        QTRY_VERIFY(QFileInfo::exists(folder() + "/view.png"));
        QCOMPARE(contentOf(folder() + "/diag.txt"), diag);
        QCOMPARE(contentOf(folder() + "/view.png"), QByteArray("\x89PNG-bytes"));
        QCOMPARE(probe.sourceRequests, 1);
        // Exactly one script was evaluated, and it was the probe script.
        QCOMPARE(probe.controller.evaluatedScripts, QStringList{StudioDiagnostics::probeScript()});
    }

    void snapshotWaitsItsDelay()
    {
        SnapshotProbe probe;
        probe.controller.screenshot = QByteArray("png");
        StudioDiagnostics diagnostics(folder());
        diagnostics.setSnapshotDelay(400ms);
        QElapsedTimer elapsed;
        elapsed.start();
        diagnostics.scheduleSnapshot(probe.getter(), probe.source());
        // A 100 ms wait is well under the 400 ms delay, so the getter should not have been reached
        // yet.
        QTest::qWait(100);
        // Only telling while the wait really was shorter than the delay (a busy machine may
        // stall it); the file's time below holds either way.
        if (elapsed.elapsed() < 380)
            QCOMPARE(probe.getterCalls, 0);
        QTRY_VERIFY(QFileInfo::exists(folder() + "/view.png"));
        // 380 rather than 400 leaves room for timer slack while still proving the delay was kept.
        QVERIFY(elapsed.elapsed() >= 380);
    }

    // The writer is destroyed before its 10 ms delay passes; the snapshot must still run, so the
    // scheduled work cannot depend on the object staying alive.
    void snapshotOutlivesItsWriter()
    {
        SnapshotProbe probe;
        probe.controller.screenshot = QByteArray("png");
        {
            StudioDiagnostics diagnostics(folder());
            diagnostics.setSnapshotDelay(10ms);
            diagnostics.scheduleSnapshot(probe.getter(), probe.source());
        }
        QTRY_VERIFY(QFileInfo::exists(folder() + "/view.png"));
    }

    // With a null view the snapshot stops after the first getter call: no source request and no
    // files.
    void snapshotWithoutMainViewWritesNothing()
    {
        SnapshotProbe probe;
        probe.present = false;
        StudioDiagnostics diagnostics(folder());
        diagnostics.setSnapshotDelay(0ms);
        diagnostics.scheduleSnapshot(probe.getter(), probe.source());
        QTRY_COMPARE(probe.getterCalls, 1);
        // The extra 20 ms gives any later step time to run, so the zero counts below mean it
        // really stopped.
        QTest::qWait(20);
        QCOMPARE(probe.sourceRequests, 0);
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList());
    }

    // A throwing source request and a missing screenshot are both absorbed. diag.txt still gets
    // the string result "probe", the getter is asked a second time, and view.png never appears.
    void snapshotSwallowsSourceAndScreenshotFailures()
    {
        SnapshotProbe probe;
        probe.sourceThrows = true;
        probe.controller.screenshot = std::nullopt;
        // Fields in order: ok, value, then an empty error.
        probe.controller.queueScriptResult(ScriptResult{true, "probe", {}});
        StudioDiagnostics diagnostics(folder());
        diagnostics.setSnapshotDelay(0ms);
        diagnostics.scheduleSnapshot(probe.getter(), probe.source());
        QTRY_COMPARE(probe.getterCalls, 2); // asked again for the screenshot
        QTest::qWait(20);
        QCOMPARE(probe.sourceRequests, 1);
        QCOMPARE(contentOf(folder() + "/diag.txt"), QByteArray("probe"));
        QVERIFY(!QFileInfo::exists(folder() + "/view.png"));
    }

    // The view disappears during the source request, so the second getter call returns null. The
    // probe file is already written and the screenshot is skipped.
    void snapshotStopsWhenTheMainViewWentAway()
    {
        SnapshotProbe probe;
        probe.controller.screenshot = QByteArray("png");
        StudioDiagnostics diagnostics(folder());
        diagnostics.setSnapshotDelay(0ms);
        diagnostics.scheduleSnapshot(probe.getter(), [&probe]() -> QCoro::Task<void> {
            probe.present = false; // the view is released while the page dumps its source
            co_return;
        });
        QTRY_COMPARE(probe.getterCalls, 2);
        QTest::qWait(20);
        QVERIFY(QFileInfo::exists(folder() + "/diag.txt"));
        QVERIFY(!QFileInfo::exists(folder() + "/view.png"));
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
