/*
 * Checks the gallery. It parses size texts and renders every registered entry at the asked size
 * with something drawn. Overlay scenes are checked by sampled pixel colours against the app
 * colours, where an overlay shows the page darkened by black at 138/255. The studio shell scenes
 * must reach a ready studio without a splash error. render() runs an entry's rendering coroutine
 * to completion on the spot.
 */
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "gallery_registry.h"
#include "gallery_renderer.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "support/fake_folders.h"
#include "support/scoped_env.h"
#include "ui/app_colors.h"
#include "ui/page_stack.h"

using namespace tamsu;

namespace {

QImage render(const QString &name, QSize size)
{
    const GalleryEntry *entry = GalleryRegistry::find(name);
    if (!entry) {
        // An unknown name gives a null image, which the callers' checks then fail on.
        return {};
    }
    return QCoro::waitFor(renderGalleryEntry(*entry, size));
}

bool near(const QColor &a, const QColor &b, int tolerance = 4)
{
    // Only red, green and blue are compared, each within the tolerance, and alpha is ignored; with
    // 4, (250,250,250) is near (247,252,250).
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The page colour under black at 138/255.
QColor dimmed(const QColor &c)
{
    // keep is 117/255, so a white channel of 255 becomes qRound(117.0) = 117.
    const qreal keep = 1.0 - 138.0 / 255.0;
    return QColor(qRound(c.red() * keep), qRound(c.green() * keep), qRound(c.blue() * keep));
}

} // namespace

class TestGallery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizesParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QStringLiteral("1440x900") << QSize(1440, 900);
        // Spaces around the text are accepted, while a missing height, words or a negative width
        // give an invalid QSize.
        QTest::newRow("phone") << QStringLiteral(" 390x844 ") << QSize(390, 844);
        QTest::newRow("missing height") << QStringLiteral("1440x") << QSize();
        QTest::newRow("words") << QStringLiteral("big") << QSize();
        QTest::newRow("negative") << QStringLiteral("-10x20") << QSize();
    }

    void sizesParse()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        QCOMPARE(parseGallerySize(text), size);
    }

    void everyEntryRendersAtTheAskedSize()
    {
        const std::vector<GalleryEntry> entries = GalleryRegistry::entries();
        // At least five entries are required, so a registry that lost its entries cannot pass the
        // loop trivially.
        QVERIFY(entries.size() >= 5);
        for (const GalleryEntry &entry : entries) {
            const QImage image = render(entry.name, QSize(1024, 700));
            QVERIFY2(image.size() == QSize(1024, 700), qPrintable(entry.name));
            // Something was drawn: not one flat colour.
            const QColor corner = image.pixelColor(0, 0);
            bool varied = false;
            // Every 7th pixel in both directions is sampled, and the scan stops at the first one
            // that differs from the top-left corner.
            for (int y = 0; y < image.height() && !varied; y += 7) {
                for (int x = 0; x < image.width() && !varied; x += 7) {
                    varied = image.pixelColor(x, y) != corner;
                }
            }
            QVERIFY2(varied, qPrintable(entry.name));
        }
    }

    void exampleOverlaysAreOpenInTheirPictures()
    {
        const QSize size(1200, 800);
        const QImage page = render(QStringLiteral("example/page"), size);
        QVERIFY(near(page.pixelColor(5, 400), AppColors::pageBackground));

        const QImage snack = render(QStringLiteral("example/snack-bar"), size);
        // The point is x 600 and y 780, 20 px above the bottom edge of the 800 px picture, where
        // the success-coloured snack bar must lie.
        QVERIFY(near(snack.pixelColor(600, 800 - 10 - 10), AppColors::success));

        const QImage dialog = render(QStringLiteral("example/dialog"), size);
        QVERIFY(near(dialog.pixelColor(5, 400), dimmed(AppColors::pageBackground)));
        // The white card sits in the middle, undimmed.
        int white = 0;
        // A row at mid-height is scanned across x 440 to 759, and more than 40 exactly white
        // pixels show that the card was not darkened with the page.
        for (int x = 440; x < 760; ++x) {
            white += dialog.pixelColor(x, 400) == QColor(Qt::white) ? 1 : 0;
        }
        QVERIFY(white > 40);

        const QImage drawer = render(QStringLiteral("example/drawer"), size);
        QVERIFY(near(drawer.pixelColor(5, 400), dimmed(AppColors::pageBackground)));
        // x 1050 is 150 px in from the right edge, inside the white drawer.
        QVERIFY(near(drawer.pixelColor(1200 - 150, 400), Qt::white));
    }

    // The studio shell's scenes show the studio, not its start-up error, also after scenes
    // that put folders in place that name no application support folder.
    void studioShellScenesShowTheShell_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"studio/shell-pill", "studio/shell-panel-open", "studio/shell-wait", "studio/shell-splash"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void studioShellScenesShowTheShell()
    {
        QFETCH(QString, name);
        test::FakeFolders folders;
        // Fake folders and TAMSU_DATA_DIR given an empty value for this test's scope set up the
        // folder case the comment above describes.
        test::ScopedEnv noDataFolder("TAMSU_DATA_DIR", QByteArray());
        const GalleryEntry *entry = GalleryRegistry::find(name);
        QVERIFY(entry);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The scene is built inside a shown window of the scene's size, with zero margins so the
        // page stack fills it.
        GalleryScene scene;
        scene.stack = new PageStack;
        scene.size = QSize(1024, 700);
        layout->addWidget(scene.stack);
        window.resize(scene.size);
        window.show();
        entry->build(scene);
        auto *surface = scene.stack->findChild<StudioSurface *>();
        QVERIFY(surface);
        const StudioController &studio = surface->controller();
        // Waits up to 30 s for either a ready studio or a splash message. A splash message then
        // fails the test and prints its text.
        QTRY_VERIFY_WITH_TIMEOUT(studio.ready() || studio.splashMessage(), 30000);
        QVERIFY2(!studio.splashMessage(), qPrintable(studio.splashMessage().value_or(QString())));
    }

    // The account drawer opens over the home page, which shows dimmed beside it.
    void accountDrawerLiesOverTheHomePage()
    {
        const QImage drawer = render(QStringLiteral("content/account-drawer/open"), QSize(1440, 900));
        QVERIFY(near(drawer.pixelColor(1440 - 150, 450), Qt::white));
        int homeColoured = 0;
        for (int y = 0; y < 900; y += 10)
            homeColoured += near(drawer.pixelColor(700, y), dimmed(AppColors::pageBackground)) ? 1 : 0;
        QVERIFY2(homeColoured > 10, qPrintable(QString::number(homeColoured)));
    }
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
