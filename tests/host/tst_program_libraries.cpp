// The program starts without the web engine: neither TAMSU_Studio nor libApp.so needs Qt
// WebEngine or what it pulls in when the dynamic loader starts the program; App loads the web
// engine module, which brings it, with the first web view.

#include "support/built_path.h"
#include "support/loaded_libraries.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

using tamsu::test::loadedLibraries;
using tamsu::test::webEngineLibraries;

class TestProgramLibraries : public QObject {
    Q_OBJECT
private:
    // What the dynamic loader maps for `program` (an executable, or a library with `--list` and
    // the loader itself as program), one object a line, as ldd shows it.
    static QString traced(const QString &program, const QStringList &arguments = {})
    {
        QProcess trace;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        trace.setProcessEnvironment(env);
        trace.start(program, arguments);
        if (!trace.waitForFinished(60000) || trace.exitCode() != 0)
            return {};
        return QString::fromLocal8Bit(trace.readAllStandardOutput());
    }

    // The first object mapped into this process whose file name starts with `name`.
    static QString loadedPath(const QString &name)
    {
        const QStringList found = loadedLibraries().filter(QLatin1Char('/') + name);
        return found.isEmpty() ? QString() : found.constFirst();
    }

private Q_SLOTS:
    void programNeedsNoWebEngine()
    {
        const QString needed = traced(tamsu::test::builtPath(TAMSU_STUDIO_PATH));
        // The list is the program's own: it names the application library.
        QVERIFY2(needed.contains(QStringLiteral("libApp.so")), qPrintable(needed));
        QVERIFY2(!needed.contains(webEngineLibraries()), qPrintable(needed));
    }

    // This test links App as the program does: nothing of the web engine is mapped.
    void appLoadsNoWebEngine()
    {
        const QStringList loaded = loadedLibraries();
        QVERIFY2(!loadedPath(QStringLiteral("libApp.so")).isEmpty(), qPrintable(loaded.join(u'\n')));
        QVERIFY2(loaded.filter(webEngineLibraries()).isEmpty(), qPrintable(loaded.join(u'\n')));
    }

    // The module lies where App looks for it, beside libApp.so, and brings the web engine.
    void moduleBesideAppBringsTheWebEngine()
    {
        const QFileInfo module(tamsu::test::builtPath(APP_WEB_PATH));
        QVERIFY(module.exists());
        QCOMPARE(module.absolutePath(), QFileInfo(loadedPath(QStringLiteral("libApp.so"))).absolutePath());

        const QString loader = loadedPath(QStringLiteral("ld-linux"));
        QVERIFY(!loader.isEmpty());
        const QString needed = traced(loader, {QStringLiteral("--list"), module.absoluteFilePath()});
        QVERIFY2(needed.contains(QStringLiteral("libQt6WebEngineCore.so")), qPrintable(needed));
        QVERIFY2(needed.contains(webEngineLibraries()), qPrintable(needed));
    }
};

QTEST_GUILESS_MAIN(TestProgramLibraries)
#include "tst_program_libraries.moc"
