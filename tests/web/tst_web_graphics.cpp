// The web engine's shared OpenGL context: made at start as Qt does by itself when the program
// links the web engine, made with the first web view when the engine's module loads then, or
// deferred to the first web view as the host does. Either way a web view draws its page, and the web
// engine renders with OpenGL rather than falling back. Runs a helper program on a private Xvfb
// server, where OpenGL is Mesa's software driver as on any desktop without a GPU.

#include "support/built_path.h"
#include "support/x_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using tamsu::test::XServer;

class TestWebGraphics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void webViewDraws_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("atStart");
        QTest::newRow("engine linked: made at start")
            << tamsu::test::builtPath(WEB_GRAPHICS_PROBE_LINKED_PATH) << QStringList()
            << QStringLiteral("made");
        QTest::newRow("engine loaded with the first web view")
            << tamsu::test::builtPath(WEB_GRAPHICS_PROBE_PATH) << QStringList() << QStringLiteral("none");
        QTest::newRow("deferred to the first web view, as the host does")
            << tamsu::test::builtPath(WEB_GRAPHICS_PROBE_PATH) << QStringList{QStringLiteral("--defer")}
            << QStringLiteral("empty");
        QTest::newRow("deferred, then made on a worker thread, as the warm-up does")
            << tamsu::test::builtPath(WEB_GRAPHICS_PROBE_PATH)
            << QStringList{QStringLiteral("--defer-to-worker")} << QStringLiteral("empty");
    }

    void webViewDraws()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, atStart);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        XServer server;
        QVERIFY2(server.start(), "Xvfb did not start (is the xvfb package installed?)");
        QProcessEnvironment env = server.environment(home);
        // The web engine's own graphics, as on a desktop: no --disable-gpu here.
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.debug=true"));
        tamsu::test::skipOpenGlDriverLeakCheck(env);

        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(program, arguments);
        QVERIFY(probe.waitForStarted());
        // A busy machine may take long to start the web engine.
        QVERIFY(probe.waitForFinished(180000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
                 qPrintable(err.right(4000)));

        QVERIFY2(out.contains(QStringLiteral("at-start ") + atStart + QLatin1Char('\n')), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("share-attribute 1\n")), qPrintable(out));
        if (arguments.contains(QStringLiteral("--defer-to-worker")))
            QVERIFY2(out.contains(QStringLiteral("made-on-worker made\n")), qPrintable(out + err));
        QVERIFY2(out.contains(QStringLiteral("with-profile made\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("colour #3060c0\n")), qPrintable(out + err));
        // The web engine found the shared context and renders with OpenGL.
        QVERIFY2(err.contains(QStringLiteral("GL Type: ")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("GL Type: disabled")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("OpenGL context creation failed")), qPrintable(err));
        // The engine found the context in place when its library loaded.
        QVERIFY2(!err.contains(QStringLiteral("initialized from a plugin")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestWebGraphics)
#include "tst_web_graphics.moc"
