// The studio surface: one controller, made with the surface and started after the first
// frame; the page's "active" and address passed on; the controller disposed with it.
#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "support/task_capture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tamsu;

namespace {

// Generous: a busy two-core machine may take long to start the web engine.
constexpr int kTimeout = 60000;

QCoro::Task<std::optional<QString>> token()
{
    co_return QStringLiteral("token-1");
}

} // namespace

class TestStudioSurface : public QObject {
    Q_OBJECT
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    static void initMain() { deferWebGraphics(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        WebProfile::setStoragePath(m_data.filePath(QStringLiteral("WebEngine")));
    }

    void init()
    {
        QVERIFY(m_data.isValid());
        // A folder that the start creates, so a test sees whether the studio started.
        m_dataDir = m_data.filePath(QStringLiteral("studio-%1").arg(++m_run));
        qputenv("TAMSU_DATA_DIR", m_dataDir.toUtf8());
    }

    void buildsOneShellAroundItsController()
    {
        StudioSurface surface(QStringLiteral("about:blank"), false, token);
        StudioController &controller = surface.controller();
        QCOMPARE(&surface.controller(), &controller);
        QCOMPARE(controller.embeddedUrl(), QStringLiteral("about:blank"));
        QVERIFY(!controller.active());
        QVERIFY(surface.shell());
        QCOMPARE(&surface.shell()->controller(), &controller);
        // The token getter reaches the controller.
        const auto relayToken = test::captureResult(controller.relayToken());
        QTRY_VERIFY(relayToken->has_value());
        QCOMPARE(**relayToken, std::optional<QString>(QStringLiteral("token-1")));
    }

    void startsAfterTheFirstFrame()
    {
        StudioSurface surface(QStringLiteral("about:blank"), true, token);
        surface.resize(800, 600);
        surface.show();
        // Not inside the code that built it.
        QCOMPARE(surface.controller().splashGeneration(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(surface.controller().ready(), kTimeout);
        QCOMPARE(surface.controller().splashGeneration(), 1);
        QVERIFY(QDir(m_dataDir).exists());
        QCOMPARE(surface.shell()->geometry(), surface.rect());
    }

    void goneBeforeTheFirstFrameNeverStarts()
    {
        auto surface = std::make_unique<StudioSurface>(QStringLiteral("about:blank"), true, token);
        surface.reset();
        QTest::qWait(200);
        QVERIFY(!QDir(m_dataDir).exists());
    }

    void passesActiveOn()
    {
        StudioSurface surface(QStringLiteral("about:blank"), true, token);
        surface.setActive(false);
        QVERIFY(!surface.controller().active());
        surface.setActive(true);
        QVERIFY(surface.controller().active());
        // Passed on every time, also when unchanged.
        surface.controller().setActive(false);
        surface.setActive(true);
        QVERIFY(surface.controller().active());
    }

    void newAddressOpensInTheStudio()
    {
        StudioSurface surface(QStringLiteral("about:blank"), true, token);
        QTRY_VERIFY_WITH_TIMEOUT(surface.controller().ready(), kTimeout);
        const int generation = surface.controller().splashGeneration();

        surface.setUrl(QString()); // empty: ignored
        QCOMPARE(surface.controller().homeUrl(), QStringLiteral("about:blank"));
        surface.setUrl(QStringLiteral("about:blank")); // the same again: ignored
        QCOMPARE(surface.controller().splashGeneration(), generation);

        surface.setUrl(QStringLiteral("about:blank#other"));
        QCOMPARE(surface.url(), QStringLiteral("about:blank#other"));
        QCOMPARE(surface.controller().homeUrl(), QStringLiteral("about:blank#other"));
        QCOMPARE(surface.controller().splashGeneration(), generation + 1);
    }

private:
    QTemporaryDir m_data;
    QString m_dataDir;
    int m_run = 0;
};

QTEST_MAIN(TestStudioSurface)
#include "tst_studio_surface.moc"
