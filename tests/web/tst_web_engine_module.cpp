// App finds the web engine module beside libApp.so, wherever the two lie (the build tree, an
// installed tree), and a program whose module is missing ends at its first web view with the
// loader's error. Runs the web graphics probe (one web view through the web engine layer) with
// copies of the libraries in a folder of their own, which the dynamic loader takes first.

#include "support/built_path.h"
#include "support/x_server.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using tamsu::test::XServer;

class TestWebEngineModule : public QObject {
    Q_OBJECT
private:
    // Copies libApp.so, under the name the programs ask for, and the module when `withModule`.
    static bool copyLibraries(const QTemporaryDir &folder, bool withModule)
    {
        if (!QFile::copy(QFileInfo(tamsu::test::builtPath(APP_PATH)).canonicalFilePath(),
                         folder.filePath(QStringLiteral(APP_SONAME))))
            return false;
        return !withModule ||
               QFile::copy(tamsu::test::builtPath(APP_WEB_PATH),
                           folder.filePath(QFileInfo(tamsu::test::builtPath(APP_WEB_PATH)).fileName()));
    }

private Q_SLOTS:
    void moduleBesideACopyOfAppIsUsed()
    {
        QTemporaryDir home;
        QTemporaryDir libraries;
        QVERIFY(home.isValid() && libraries.isValid());
        QVERIFY(copyLibraries(libraries, true));
        XServer server;
        QVERIFY2(server.start(), "Xvfb did not start (is the xvfb package installed?)");
        QProcessEnvironment env = server.environment(home);
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.path());
        tamsu::test::skipOpenGlDriverLeakCheck(env);

        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(tamsu::test::builtPath(WEB_GRAPHICS_PROBE_PATH), {QStringLiteral("--defer")});
        QVERIFY(probe.waitForStarted());
        // A busy machine may take long to start the web engine.
        QVERIFY(probe.waitForFinished(180000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit, qPrintable(err.right(4000)));
        QVERIFY2(out.contains(QStringLiteral("colour #3060c0\n")), qPrintable(out + err));
    }

    void missingModuleEndsTheProgram()
    {
        QTemporaryDir libraries;
        QVERIFY(libraries.isValid());
        QVERIFY(copyLibraries(libraries, false));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(tamsu::test::builtPath(WEB_GRAPHICS_PROBE_PATH));
        QVERIFY(probe.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        // The module was looked for beside the copy of libApp.so, not where the program lies.
        QVERIFY2(err.contains(QStringLiteral("The web engine module cannot be loaded")), qPrintable(err));
        QVERIFY2(err.contains(libraries.filePath(QFileInfo(tamsu::test::builtPath(APP_WEB_PATH)).fileName())),
                 qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestWebEngineModule)
#include "tst_web_engine_module.moc"
