// The installed program: what ships built alone in a fresh copy of the sources (target program,
// as scripts/run.sh and scripts/package.sh build it), `cmake --install` into a temporary prefix,
// then the installed tree on its own, the fresh build gone. The program and the web engine
// module find libApp through relative run paths, the installed program shows its first screen on
// the offscreen platform, the web engine module is found and works beside the installed libApp,
// the launcher entry and the AppStream metainfo pass the desktop's validators, and the entry
// names the window's class.

#include "support/built_path.h"
#include "support/loaded_libraries.h"
#include "support/x_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using tamsu::test::XServer;

namespace {

// A busy machine may take long to start the program, and longer its web engine.
constexpr int kTimeout = 180000;
// The fresh build, its compiles served by the compiler cache.
constexpr int kBuildTimeout = 480000;

struct Run {
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
        int timeout = kTimeout)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeout))
        return {-1, QStringLiteral("%1 did not finish: %2").arg(program, process.errorString())};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Where the loader's listing (`name => path (address)`) resolves the library `name`, as a
// canonical path; empty when it is missing.
QString resolved(const QString &listing, const QString &name)
{
    const QRegularExpression line(QRegularExpression::escape(name) + QStringLiteral(" => (\\S+) "));
    const QRegularExpressionMatch match = line.match(listing);
    return match.hasMatch() ? QFileInfo(match.captured(1)).canonicalFilePath() : QString();
}

// The environment of a user's session: nothing points the loader at the build tree.
QProcessEnvironment sessionEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    return env;
}

} // namespace

class TestInstalledProgram : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_prefix;
    QTemporaryDir m_home;
    QTemporaryDir m_fresh;

    QString installed(const QString &path) const { return m_prefix.filePath(path); }
    QString libraryFolder() const { return installed(QStringLiteral(INSTALL_LIBDIR)); }

    // The installed launcher entry's value of `key` (its one group holds `key=value` lines).
    QString entry(const QString &key) const
    {
        QFile desktop(installed(QStringLiteral("share/applications/" APP_ID ".desktop")));
        if (!desktop.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        const QString prefix = key + u'=';
        for (const QString &line : QString::fromUtf8(desktop.readAll()).split(u'\n')) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return {};
    }

    // The program that the entry's command starts, in the installed tree.
    QString entryProgram() const
    {
        return QStandardPaths::findExecutable(entry(QStringLiteral("Exec")).section(u' ', 0, 0),
                                              {installed(QStringLiteral("bin"))});
    }

    // The home of a user who never ran the program.
    void useFreshHome(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("TAMSU_DATA_DIR"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    }

    static void stop(QProcess &process)
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }

private Q_SLOTS:
    // A copy of the sources without their build folders, built there as this build is.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid() && m_home.isValid() && m_fresh.isValid());
        const QString source = m_fresh.filePath(QStringLiteral("source"));
        QStringList copy{QStringLiteral("-R"), QStringLiteral("-p")};
        for (const QFileInfo &entry : QDir(tamsu::test::builtPath(SOURCE_DIR))
                                          .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (!QFileInfo::exists(entry.filePath() + QStringLiteral("/CMakeCache.txt")))
                copy << entry.filePath();
        }
        copy << source;
        QVERIFY(QDir().mkpath(source));
        const Run copied = run(QStringLiteral("cp"), copy, sessionEnvironment());
        QVERIFY2(copied.exitCode == 0, qPrintable(copied.output));

        const QString cmake = QStringLiteral(CMAKE_COMMAND_PATH);
        const QString build = QDir(source).filePath(QStringLiteral(BUILD_FOLDER));
        const Run configure =
            run(cmake,
                {QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"),
                 QStringLiteral(GENERATOR), QStringLiteral("-C"), tamsu::test::builtPath(SETTINGS_PATH)},
                sessionEnvironment());
        QVERIFY2(configure.exitCode == 0, qPrintable(configure.output.right(4000)));
        const Run built = run(
            cmake, {QStringLiteral("--build"), build, QStringLiteral("--target"), QStringLiteral("program")},
            sessionEnvironment(), kBuildTimeout);
        QVERIFY2(built.exitCode == 0, qPrintable(built.output.right(4000)));

        const Run install =
            run(cmake, {QStringLiteral("--install"), build, QStringLiteral("--prefix"), m_prefix.path()},
                sessionEnvironment());
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        QVERIFY(m_fresh.remove());
    }

    // The dynamic loader resolves libApp inside the installed tree for the program and for the
    // module, and nothing is missing.
    void libraryPathsAreRelativeToTheInstalledTree()
    {
        const QString libApp =
            QFileInfo(QDir(libraryFolder()).filePath(QStringLiteral(APP_SONAME))).canonicalFilePath();
        QVERIFY(!libApp.isEmpty());
        QProcessEnvironment trace = sessionEnvironment();
        trace.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));

        const Run program = run(installed(QStringLiteral("bin/TAMSU_Studio")), {}, trace);
        QCOMPARE(program.exitCode, 0);
        QVERIFY2(resolved(program.output, QStringLiteral(APP_SONAME)) == libApp, qPrintable(program.output));
        QVERIFY2(!program.output.contains(QStringLiteral("not found")), qPrintable(program.output));

        const QStringList loaders = tamsu::test::loadedLibraries().filter(QStringLiteral("/ld-linux"));
        QVERIFY(!loaders.isEmpty());
        const Run module =
            run(loaders.constFirst(),
                {QStringLiteral("--list"), QDir(libraryFolder()).filePath(QStringLiteral("libAppWeb.so"))},
                sessionEnvironment());
        QCOMPARE(module.exitCode, 0);
        QVERIFY2(resolved(module.output, QStringLiteral(APP_SONAME)) == libApp, qPrintable(module.output));
        QVERIFY2(!module.output.contains(QStringLiteral("not found")), qPrintable(module.output));
    }

    // The entry's command, on the offscreen platform: the splash screen comes up, then the
    // sign-in screen of a user who never signed in.
    void installedProgramShowsItsFirstScreen()
    {
        const QString program = entryProgram();
        QVERIFY2(!program.isEmpty(), qPrintable(entry(QStringLiteral("Exec"))));
        QProcessEnvironment env = sessionEnvironment();
        useFreshHome(env);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), tamsu::test::builtPath(SCREEN_REPORTER_PATH));
        // Under GCC's AddressSanitizer its runtime must otherwise be the first library loaded.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));

        QProcess studio;
        studio.setProcessEnvironment(env);
        studio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        studio.start(program, {});
        QVERIFY(studio.waitForStarted());
        QString screens;
        const bool signIn = QTest::qWaitFor(
            [&] {
                screens += QString::fromLocal8Bit(studio.readAllStandardOutput());
                return screens.contains(QStringLiteral("screen tamsu::SignInScreen\n")) ||
                       studio.state() != QProcess::Running;
            },
            kTimeout);
        QVERIFY2(signIn && studio.state() == QProcess::Running, qPrintable(screens));
        QVERIFY2(screens.startsWith(QStringLiteral("screen tamsu::SplashScreen\n")), qPrintable(screens));

        // The libApp of the installed tree (the loader maps one libApp, by its name).
        QFile maps(QStringLiteral("/proc/%1/maps").arg(studio.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QString mapped = QString::fromLocal8Bit(maps.readAll());
        QVERIFY2(mapped.contains(QDir(libraryFolder()).filePath(QStringLiteral(APP_SONAME))),
                 qPrintable(mapped));
        stop(studio);
    }

    // The installed libApp loads the installed module beside it, which brings the web engine and
    // draws a page.
    void webEngineModuleWorksFromTheInstalledTree()
    {
        XServer server;
        QVERIFY2(server.start(), "Xvfb did not start (is the xvfb package installed?)");
        QProcessEnvironment env = server.environment(m_home);
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryFolder());
        tamsu::test::skipOpenGlDriverLeakCheck(env);
        const Run probe =
            run(tamsu::test::builtPath(WEB_GRAPHICS_PROBE_PATH), {QStringLiteral("--defer")}, env);
        QVERIFY2(probe.exitCode == 0, qPrintable(probe.output.right(4000)));
        QVERIFY2(probe.output.contains(QStringLiteral("colour #3060c0\n")),
                 qPrintable(probe.output.right(4000)));
    }

    void entryAndMetainfoPassTheValidators()
    {
        const QString desktopFile = installed(QStringLiteral("share/applications/" APP_ID ".desktop"));
        const Run desktop = run(QStringLiteral("desktop-file-validate"), {desktopFile}, sessionEnvironment());
        QVERIFY2(desktop.exitCode == 0 && desktop.output.trimmed().isEmpty(),
                 qPrintable(QStringLiteral("desktop-file-validate (desktop-file-utils): ") + desktop.output));

        const QString metainfo = installed(QStringLiteral("share/metainfo/" APP_ID ".metainfo.xml"));
        const Run appstream =
            run(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, sessionEnvironment());
        QVERIFY2(appstream.exitCode == 0,
                 qPrintable(QStringLiteral("appstreamcli (appstream): ") + appstream.output));
    }

    // The entry's icon is in the hicolor theme: scalable, and as pictures of the usual sizes.
    void iconIsInTheThemeAtEverySize()
    {
        const QString icon = entry(QStringLiteral("Icon"));
        QCOMPARE(icon, QStringLiteral(APP_ID));
        QVERIFY(QFileInfo::exists(
            installed(QStringLiteral("share/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg"))));
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QImage picture(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size)) +
                                 icon + QStringLiteral(".png"));
            QCOMPARE(picture.size(), QSize(size, size));
            // The mark is drawn: its middle is opaque, its corner (outside the rounded square) clear.
            QCOMPARE(qAlpha(picture.pixel(size / 2, size / 2)), 255);
            QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
        }
    }

    // The desktop matches the entry's StartupWMClass against the class of the program's window.
    void entryNamesTheWindowsClass()
    {
        XServer server;
        QVERIFY2(server.start(), "Xvfb did not start (is the xvfb package installed?)");
        QProcessEnvironment env = server.environment(m_home);
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        useFreshHome(env);
        QProcess studio;
        studio.setProcessEnvironment(env);
        studio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        studio.start(entryProgram(), {});
        QVERIFY(studio.waitForStarted());

        // Each window of the tree shows as `0x... "title": ("instance" "class")`.
        const QRegularExpression window(QStringLiteral("\"%1\": \\(\"[^\"]*\" \"([^\"]*)\"\\)")
                                            .arg(QRegularExpression::escape(entry(QStringLiteral("Name")))));
        QString tree;
        QRegularExpressionMatch match;
        const bool shown = QTest::qWaitFor(
            [&] {
                tree =
                    run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, env)
                        .output;
                match = window.match(tree);
                return match.hasMatch();
            },
            kTimeout);
        stop(studio);
        QVERIFY2(shown, qPrintable(tree));
        QCOMPARE(match.captured(1), entry(QStringLiteral("StartupWMClass")));
    }
};

QTEST_GUILESS_MAIN(TestInstalledProgram)
#include "tst_installed_program.moc"
