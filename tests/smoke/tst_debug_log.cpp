#include "platform/debug_log.h"

#include <QTest>

using namespace tamsu;

class TestDebugLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sinkReceivesExactLinesInOrder()
    {
        QStringList lines;
        // Capturing by reference is only sound because the previous sink is restored below, before
        // `lines` goes out of scope.
        const DebugSink previous = setDebugSink([&](const QString &line) { lines << line; });
        debugPrint(QStringLiteral("[TAMSU] first"));
        debugPrint(QStringLiteral("second → line"));
        setDebugSink(previous);
        QCOMPARE(lines, (QStringList{QStringLiteral("[TAMSU] first"), QStringLiteral("second → line")}));
    }
};

QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debug_log.moc"
