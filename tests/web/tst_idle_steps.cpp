/*
 * Tests IdleSteps, which runs a list of steps once the user leaves the program alone. Each step is
 * an optional background part that runs on a worker thread, followed by an optional part that runs
 * on the UI thread. Journal records each entry and whether it ran on the UI thread, under a mutex
 * because the worker writes to it too. The tests cover order and threads, postponement by input,
 * and deletion while a background part runs.
 */
#include "platform/web/idle_steps.h"

#include <QApplication>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// What the steps did, in order, and on which thread; written from the worker too.
class Journal {
public:
    void add(const QString &what)
    {
        const QMutexLocker lock(&m_mutex);
        m_entries << what;
        // The check compares against the application's thread, so it holds whichever thread made
        // the Journal.
        m_onUiThread << (QThread::currentThread() == qApp->thread());
    }
    QStringList entries() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    QList<bool> onUiThread() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_onUiThread;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
    QList<bool> m_onUiThread;
};

} // namespace

class TestIdleSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsEveryStepInOrderWithBackgroundPartsOnAWorker()
    {
        Journal journal;
        // Empty parts are skipped: the second step has only a UI part and the third only a
        // background part.
        IdleSteps steps({{[&] { journal.add("load"); }, [&] { journal.add("after load"); }},
                         {{}, [&] { journal.add("profile"); }},
                         {[&] { journal.add("map"); }, {}}},
                        {0ms, 0ms});
        QVERIFY(!steps.finished());
        steps.start(0ms);
        QTRY_VERIFY(steps.finished());
        QCOMPARE(journal.entries(), QStringList({"load", "after load", "profile", "map"}));
        // Background parts log false and UI parts log true.
        QCOMPARE(journal.onUiThread(), QList<bool>({false, true, true, false}));
    }

    // Keys and mouse moves keep postponing the steps; once they stop, the steps run.
    void waitsUntilTheUserLeavesTheProgramAlone_data()
    {
        QTest::addColumn<bool>("mouse");
        QTest::newRow("keys") << false;
        QTest::newRow("mouse moves") << true;
    }
    void waitsUntilTheUserLeavesTheProgramAlone()
    {
        QFETCH(bool, mouse);
        QWidget window;
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        Journal journal;
        IdleSteps steps({{[&] { journal.add("background"); }, [&] { journal.add("ui"); }}}, {1000ms, 0ms});
        steps.start(0ms);
        // 30 inputs 50 ms apart span about 1500 ms, longer than the 1000 ms quiet time, so the
        // steps stay unrun only if each input restarts the wait.
        for (int i = 0; i < 30; ++i) {
            if (mouse)
                QTest::mouseMove(window.windowHandle(), QPoint(10 + i * 5, 50));
            else
                QTest::keyClick(&window, Qt::Key_A);
            QTest::qWait(50);
        }
        QVERIFY(journal.entries().isEmpty());
        QTRY_VERIFY(steps.finished());
        QCOMPARE(journal.entries(), QStringList({"background", "ui"}));
    }

    // Ending while a background part runs waits for it and leaves its UI part out.
    void endingWaitsForTheBackgroundPart()
    {
        // These flags are written on the worker and read here, hence atomics.
        std::atomic<bool> began = false;
        std::atomic<bool> ended = false;
        bool uiPartRan = false;
        auto *steps = new IdleSteps({{[&] {
                                          began = true;
                                          QThread::msleep(200);
                                          ended = true;
                                      },
                                      [&] { uiPartRan = true; }}},
                                    {0ms, 0ms});
        steps->start(0ms);
        QTRY_VERIFY(began);
        // Deleting blocks until the sleeping background part returns, as ended shows right after.
        delete steps;
        QVERIFY(ended);
        // The wait gives a queued UI part the chance to run, if one were still pending.
        QTest::qWait(50);
        QVERIFY(!uiPartRan);
    }
};

QTEST_MAIN(TestIdleSteps)
#include "tst_idle_steps.moc"
