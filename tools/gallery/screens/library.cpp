// The library in its states (render at a phone size, for example 420x820, or a tablet size such
// as 1240x800): empty, error, the grid, selection mode, the delete dialog, a HEIC file without a
// decoder, and the preview with its counter, zoomed, and its delete dialog.
#include "gallery_registry.h"
#include "screens/library/library_controller.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_preview.h"
#include "screens/library/library_screen.h"
#include "support/fake_folders.h"
#include "support/image_files.h"
#include "ui/page_stack.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace tamsu {

namespace {

using namespace std::chrono_literals;

// Selects which of the fixture's three temporary directories use() makes the documents folder.
enum class Folder { images, empty, unreadable };

// Documents folders for the gallery run: one holding twelve looks and a HEIC file this platform
// cannot decode, one without a "Tamsu" folder, and one where a file stands in the folder's place.
struct Fixture {
    QTemporaryDir images;
    QTemporaryDir empty;
    QTemporaryDir unreadable;
    // use() points documentsFolder at one of the three directories above.
    test::FakeFolders folders;

    Fixture()
    {
        // Only the images directory gets a Tamsu subfolder; the empty directory never has one when
        // a scene starts.
        const QString tamsu = images.filePath(QStringLiteral("Tamsu"));
        QDir().mkpath(tamsu);
        const QDateTime now = QDateTime::currentDateTime();
        // Twelve 900x1200 JPEGs. The hue steps by 37 modulo 360, so i=1 gives 37 and i=10 wraps to
        // 10.
        for (int i = 0; i < 12; ++i) {
            const QColor base = QColor::fromHsv((i * 37) % 360, 90, 200);
            QImage image(900, 1200, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 900, 1200);
            g.setColorAt(0, base.lighter(130));
            g.setColorAt(1, base.darker(150));
            p.fillRect(image.rect(), g);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 80));
            p.drawEllipse(QPointF(450, 400), 160, 160);
            p.drawRoundedRect(QRectF(260, 600, 380, 560), 120, 120);
            p.end();
            // The number is zero-padded to two digits, so i=0 gives tamsu_look_01.jpg and i=11
            // gives tamsu_look_12.jpg.
            const QString path =
                QDir(tamsu).filePath(QStringLiteral("tamsu_look_%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
            image.save(path, "jpg", 85);
            // The first three looks are 0, 1 and 2 minutes old, and the rest are i+1 minutes: 4,
            // 5, … 12. The skipped 3-minute slot is taken by the HEIC file at 180 s, which puts it
            // fourth newest (index 3), the index previewBroken opens.
            test::setModified(path, now.addSecs(-60 * (i < 3 ? i : i + 1)));
        }
        // Sixty-four zero bytes with a .HEIC name: there is a file to list but no image to decode.
        test::setModified(test::writeFile(tamsu, QStringLiteral("IMG_2041.HEIC"), QByteArray(64, '\0')),
                          now.addSecs(-180));
        // A plain file named Tamsu stands where the folder would be, which produces the error
        // scene.
        test::writeFile(unreadable.path(), QStringLiteral("Tamsu"), "a file in the folder's place");
    }

    // Images and empty choose their own directories; any other value falls through to unreadable.
    void use(Folder folder)
    {
        folders.documentsFolder = folder == Folder::images  ? images.path()
                                  : folder == Folder::empty ? empty.path()
                                                            : unreadable.path();
        // The empty scene's library creates a missing Tamsu folder. Removing it on every use()
        // lets each run start again without one.
        QDir(empty.filePath(QStringLiteral("Tamsu"))).removeRecursively();
    }
};

Fixture &fixture()
{
    // Built on first use and never deleted, so its temporary directories are not removed by a
    // destructor during the run.
    static Fixture *s_fixture = new Fixture;
    return *s_fixture;
}

// A blank page goes under the library so it is not the stack's first page. PageTransition::none()
// shows it at once, and the settle time leaves the first load 900 ms.
LibraryScreen *pushLibrary(GalleryScene &scene, Folder folder)
{
    fixture().use(folder);
    scene.stack->push(new QWidget);
    auto *screen = new LibraryScreen;
    scene.stack->push(screen, PageTransition::none());
    scene.settle = 900ms;
    return screen;
}

// Runs once the screen's first load has finished.
void whenLoaded(LibraryScreen *screen, std::function<void(LibraryScreen *)> step)
{
    // When already loaded, the step is still deferred to the event loop with the screen as
    // context. It then never runs inside the caller, and Qt drops it if the screen is destroyed
    // first.
    if (!screen->controller().isLoading()) {
        QTimer::singleShot(0, screen, [screen, step] { step(screen); });
        return;
    }
    // The connection lives on the heap so the lambda can disconnect itself. changed() signals that
    // arrive while still loading are ignored, and the first one after loading runs the step once.
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(&screen->controller(), &LibraryController::changed, screen,
                                   [screen, step, connection] {
                                       if (!screen->controller().isLoading()) {
                                           QObject::disconnect(*connection);
                                           delete connection;
                                           step(screen);
                                       }
                                   });
}

// Indexes refer to the controller's current file list and must be in range for at(). The scenes
// pass 1 and 4 into thirteen loaded files.
void select(LibraryScreen *screen, const QList<int> &indexes)
{
    for (const int index : indexes) {
        screen->controller().toggleSelect(screen->controller().files().at(index));
    }
}

// The tap is emitted as the grid would emit it, and finishTransition() ends the push at once so
// the preview is already the current route. qobject_cast gives null if the top widget is not a
// LibraryPreview.
LibraryPreview *openPreview(LibraryScreen *screen, int index)
{
    Q_EMIT screen->grid()->tileTapped(index);
    PageStack *stack = PageStack::of(screen);
    stack->finishTransition();
    return qobject_cast<LibraryPreview *>(stack->currentRoute()->widget());
}

const GalleryRegistration grid(QStringLiteral("library/grid"),
                               QStringLiteral("The library with thirteen files, newest first."),
                               [](GalleryScene &scene) { pushLibrary(scene, Folder::images); });

const GalleryRegistration empty(QStringLiteral("library/empty"),
                                QStringLiteral("The library of a missing (now created) Tamsu folder."),
                                [](GalleryScene &scene) { pushLibrary(scene, Folder::empty); });

const GalleryRegistration
    error(QStringLiteral("library/error"),
          QStringLiteral("The error view: a file stands where the Tamsu folder should be."),
          [](GalleryScene &scene) { pushLibrary(scene, Folder::unreadable); });

const GalleryRegistration selection(
    QStringLiteral("library/selection"), QStringLiteral("Selection mode with two images selected."),
    [](GalleryScene &scene) {
        whenLoaded(pushLibrary(scene, Folder::images), [](LibraryScreen *screen) { select(screen, {1, 4}); });
    });

const GalleryRegistration
    deleteDialog(QStringLiteral("library/delete-dialog"),
                 QStringLiteral("The dialog that asks before two selected images are deleted."),
                 [](GalleryScene &scene) {
                     whenLoaded(pushLibrary(scene, Folder::images), [](LibraryScreen *screen) {
                         select(screen, {1, 4});
                         // The button is clicked after selecting, so the dialog asks about the two
                         // selected images.
                         screen->deleteButton()->click();
                     });
                 });

const GalleryRegistration preview(QStringLiteral("library/preview"),
                                  QStringLiteral("The preview of the third of thirteen files."),
                                  [](GalleryScene &scene) {
                                      whenLoaded(pushLibrary(scene, Folder::images),
                                                 [](LibraryScreen *screen) { openPreview(screen, 2); });
                                  });

const GalleryRegistration
    previewZoomed(QStringLiteral("library/preview-zoomed"),
                  QStringLiteral("The preview zoomed to 2.5x about the image's upper half."),
                  [](GalleryScene &scene) {
                      whenLoaded(pushLibrary(scene, Folder::images), [](LibraryScreen *screen) {
                          LibraryPreview *preview = openPreview(screen, 0);
                          // The zoom runs 50 ms later with the preview as context, and its anchor
                          // reads the page size at that moment. A 400x600 page is zoomed about
                          // (200, 200).
                          QTimer::singleShot(50, preview, [preview] {
                              ZoomableImage *page = preview->pageAt(preview->index());
                              page->zoomBy(2.5, QPointF(page->width() / 2.0, page->height() / 3.0));
                          });
                      });
                  });

const GalleryRegistration previewBroken(
    QStringLiteral("library/preview-broken"),
    QStringLiteral("The preview of a HEIC file this platform cannot decode."), [](GalleryScene &scene) {
        // Index 3 is the HEIC file, fourth newest at 180 s old.
        whenLoaded(pushLibrary(scene, Folder::images), [](LibraryScreen *screen) { openPreview(screen, 3); });
    });

const GalleryRegistration
    previewDelete(QStringLiteral("library/preview-delete-dialog"),
                  QStringLiteral("The preview asking before it deletes its image."), [](GalleryScene &scene) {
                      whenLoaded(pushLibrary(scene, Folder::images), [](LibraryScreen *screen) {
                          LibraryPreview *preview = openPreview(screen, 1);
                          // The button is cast to QToolButton so it can be clicked directly.
                          static_cast<QToolButton *>(preview->deleteButton())->click();
                      });
                  });

} // namespace

} // namespace tamsu
