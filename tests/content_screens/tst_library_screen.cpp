/*
 * Drives the library screen against a documents folder inside a temporary directory.
 * LibraryFixture points FakeFolders at that folder, writes images with set modification times, and
 * shows a PageStack into which the screen is pushed. The tests then tap, long-press, click and
 * type, and read back what the controller, grid, preview and stack report. Dialog and share
 * answers are queued ahead of time on static PageStack and ShareSheet state, and the fixture and
 * tests clear it again. Loading is asynchronous, so every check of the files waits until isLoading
 * turns false.
 */
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/share_sheet.h"
#include "screens/library/library_controller.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_preview.h"
#include "screens/library/library_screen.h"
#include "support/fake_folders.h"
#include "support/image_files.h"
#include "support/wrapped_labels.h"
#include "ui/alert_dialog.h"
#include "ui/page_stack.h"
#include "widgets/app_bottom_nav.h"

using namespace tamsu;

namespace {

// A documents folder in a temporary directory and a window with a page stack, at a phone size.
struct LibraryFixture {
    // The temporary directory, and everything written into it, is removed when the fixture is
    // destroyed.
    QTemporaryDir documents;
    test::FakeFolders folders;
    // The path documents/Tamsu is only computed here. Tests create it, remove it or block it with
    // a plain file as each case needs.
    QString tamsu;
    QWidget window;
    // The stack is owned by the layout of window, and it goes when the window does.
    PageStack *stack;

    // The default size of 420x820 is phone-sized. Some tests pass their own width to reach other
    // layouts.
    explicit LibraryFixture(QSize size = QSize(420, 820))
    {
        folders.documentsFolder = documents.path();
        tamsu = documents.filePath(QStringLiteral("Tamsu"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack;
        layout->addWidget(stack);
        window.resize(size);
        window.show();
    }

    // Clears dialog answers that were queued but never used, so a test that stops early does not
    // hand them to the next one.
    ~LibraryFixture() { PageStack::clearNextAnswers(); }

    // Images in the folder, the first the newest (a minute apart).
    QStringList addImages(const QStringList &names)
    {
        QDir().mkpath(tamsu);
        QStringList paths;
        // A fixed time is used so that order does not depend on the clock. Image i is set i
        // minutes older, so the first name given is the newest and is listed first.
        const QDateTime newest(QDate(2026, 5, 4), QTime(12, 0));
        for (int i = 0; i < names.size(); ++i) {
            const QString path = test::writeImageFile(tamsu, names.at(i), QSize(80, 60));
            test::setModified(path, newest.addSecs(-60 * i));
            paths.append(path);
        }
        return paths;
    }

    // A plain page is pushed first, so the library has a page beneath it. This lets tests see
    // whether an action stayed on the library or went back.
    LibraryScreen *open()
    {
        auto *screen = new LibraryScreen;
        stack->push(new QWidget);
        stack->push(screen);
        // Ends the push animation at once, so the current route is the library screen before the
        // load is awaited.
        stack->finishTransition();
        waitLoaded(screen);
        return screen;
    }

    // Taps a tile outside selection mode and answers the preview it opened.
    LibraryPreview *openPreview(LibraryScreen *screen, int index)
    {
        // tileRect is in viewport coordinates, which is why the click goes to the grid's viewport.
        const QPoint centre = screen->grid()->tileRect(index).center().toPoint();
        QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {}, centre);
        stack->finishTransition();
        return current<LibraryPreview>();
    }

    // Polls with the event loop running until the controller stops loading, and fails the test if
    // it never does.
    static void waitLoaded(LibraryScreen *screen) { QTRY_VERIFY(!screen->controller().isLoading()); }

    template <typename T> T *current() const
    {
        // Returns null both when there is no current route and when the route's widget is not a T.
        return stack->currentRoute() ? qobject_cast<T *>(stack->currentRoute()->widget()) : nullptr;
    }
};

QPoint tileCentre(LibraryGrid *grid, int index)
{
    return grid->tileRect(index).center().toPoint();
}

void tap(LibraryGrid *grid, int index)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tileCentre(grid, index));
}

void longPress(LibraryGrid *grid, int index)
{
    // The press is held until the grid itself emits tileLongPressed, with a limit of 2 seconds, so
    // no delay is guessed. The release then comes at the same point.
    QSignalSpy pressed(grid, &LibraryGrid::tileLongPressed);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, tileCentre(grid, index));
    QVERIFY(pressed.wait(2000));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, tileCentre(grid, index));
}

// Reduces full paths to bare file names, so comparisons do not depend on where the temporary
// folder was made.
QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths) {
        names.append(QFileInfo(path).fileName());
    }
    return names;
}

} // namespace

class TestLibraryScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The column count grows with width and never falls below three. Both 300 and 550 give 3, 1399
    // still gives 7, and the eighth column starts at exactly 1400.
    void columnCounts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("550") << 550 << 3;
        QTest::newRow("760") << 760 << 4;
        QTest::newRow("1240") << 1240 << 7;
        QTest::newRow("narrow keeps three") << 300 << 3;
        QTest::newRow("just below eight") << 1399 << 7;
        QTest::newRow("eight") << 1400 << 8;
    }
    void columnCounts()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(LibraryController::columnCount(width), columns);
        LibraryGrid grid;
        grid.resize(width, 600);
        grid.show();
        // One file is enough for tileRect(0) to exist, so the tile's geometry can be measured.
        grid.setFiles({QStringLiteral("/x/a.png")});
        QCOMPARE(grid.columnCount(), columns);
        // Tiles are square and fill the row between the side padding.
        const QRectF first = grid.tileRect(0);
        QCOMPARE(first.width(), first.height());
        // Tiles plus the gaps between them must fit inside the width minus the padding on both
        // sides. The 0.5 allows for rounding in fractional tile widths.
        QVERIFY(first.width() * columns + LibraryGrid::spacing * (columns - 1) <=
                width - 2 * LibraryGrid::sidePadding + 0.5);
    }

    // What the window shows after scrolls of uneven steps: every tile wholly in view shows its
    // own image. The grid moves the pixels it has drawn and paints only what comes into view, and
    // a thumbnail that arrives repaints its tile alone, so a wrong region would leave a stale or
    // grey tile on screen.
    void scrolledGridShowsEachTileItsOwnImage()
    {
        LibraryFixture f;
        QDir().mkpath(f.tamsu);
        const QDateTime newest(QDate(2026, 5, 4), QTime(12, 0));
        // Each image's hue is 9 degrees apart from the next. Indexes 0 to 39 give hues 0 to 351,
        // so no two images share a colour.
        const auto colourOf = [](int i) { return QColor::fromHsv((i * 9) % 360, 255, 230); };
        for (int i = 0; i < 40; ++i) {
            // The numbers are padded to two digits, image_00 to image_39, so the index can be read
            // back from the name.
            const QString name = QStringLiteral("image_%1.png").arg(i, 2, 10, QLatin1Char('0'));
            test::setModified(test::writeImageFile(f.tamsu, name, QSize(60, 60), colourOf(i)),
                              newest.addSecs(-60 * i));
        }
        LibraryScreen *screen = f.open();
        LibraryGrid *grid = screen->grid();
        QCOMPARE(grid->files().size(), 40);
        // The first tile wholly in view that the window does not show with its own image, or
        // nothing; at least six tiles must be wholly in view.
        const auto mismatch = [&]() -> QString {
            // The check is made on the window's grabbed pixels, not on the grid's state, so it
            // sees what the screen really shows.
            const QImage shot = f.window.screen()->grabWindow(f.window.winId()).toImage();
            int checked = 0;
            for (int i = 0; i < grid->files().size(); ++i) {
                const QRectF tile = grid->tileRect(i);
                // Tiles cut off at the top or bottom of the viewport are skipped. Only tiles
                // wholly in view are compared.
                if (tile.top() < 0 || tile.bottom() > grid->viewport()->height())
                    continue;
                const QPoint centre = grid->viewport()->mapTo(&f.window, tile.center().toPoint());
                const QColor shown(shot.pixel(centre));
                // mid(6) skips "image_". For example, image_07 gives "07", which is 7, so the
                // wanted colour is colourOf(7).
                const QColor wanted = colourOf(QFileInfo(grid->files().at(i)).baseName().mid(6).toInt());
                // A difference of up to 5 per channel is allowed for colour conversion when the
                // image is drawn.
                if (std::abs(shown.red() - wanted.red()) > 5 ||
                    std::abs(shown.green() - wanted.green()) > 5 ||
                    std::abs(shown.blue() - wanted.blue()) > 5) {
                    return QStringLiteral("tile %1 shows %2, not %3").arg(i).arg(shown.name(), wanted.name());
                }
                ++checked;
            }
            return checked >= 6 ? QString() : QStringLiteral("only %1 tiles in view").arg(checked);
        };
        // The steps include a zero, uneven forward jumps and one backward move. QTRY_COMPARE keeps
        // regrabbing the window until it matches, or fails once its timeout runs out.
        for (const int step : {0, 37, 120, 251, -90, 400}) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + step);
            QTRY_COMPARE(mismatch(), QString());
        }
    }

    void texts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("deleteTitle");
        // Zero takes the plural like two, and only a count of exactly one takes the singular.
        QTest::newRow("none") << 0 << "0 files"
                              << "Delete 0 images?";
        QTest::newRow("one") << 1 << "1 file"
                             << "Delete 1 image?";
        QTest::newRow("two") << 2 << "2 files"
                             << "Delete 2 images?";
    }
    void texts()
    {
        QFETCH(int, count);
        QFETCH(QString, files);
        QFETCH(QString, deleteTitle);
        QCOMPARE(LibraryController::fileCountText(count), files);
        QCOMPARE(LibraryController::deleteTitle(count), deleteTitle);
    }

    void showsTheFolder_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("count");
        QTest::newRow("missing folder is created")
            << QStringList{} << QStringList{} << QStringList{} << "0 files";
        // Extensions match in any case. c.gif and d.jpeg.txt are not listed, and A.JPG comes first
        // because addImages made it the newest.
        QTest::newRow("images in any case, newest first")
            << QStringList{"A.JPG", "b.Heic"} << QStringList{"c.gif", "d.jpeg.txt"}
            << QStringList{"A.JPG", "b.Heic"} << "2 files";
        QTest::newRow("one image") << QStringList{"only.webp"} << QStringList{} << QStringList{"only.webp"}
                                   << "1 file";
    }
    void showsTheFolder()
    {
        QFETCH(QStringList, images);
        QFETCH(QStringList, others);
        QFETCH(QStringList, shown);
        QFETCH(QString, count);
        LibraryFixture f;
        f.addImages(images);
        for (const QString &name : others) {
            test::writeFile(f.tamsu, name, "x");
        }
        if (!images.isEmpty()) {
            // A folder named e.png is added next to the images, and it must not be listed as an
            // image.
            QDir(f.tamsu).mkpath(QStringLiteral("e.png"));
        } else {
            // With no images the folder is removed entirely, so the load must create it again,
            // which the isDir check below confirms.
            QDir(f.tamsu).removeRecursively();
        }
        LibraryScreen *screen = f.open();
        QVERIFY(QFileInfo(f.tamsu).isDir());
        QCOMPARE(fileNames(screen->controller().files()), shown);
        QCOMPARE(screen->countText(), count);
        QCOMPARE(screen->pathText(), f.tamsu);
        QCOMPARE(screen->title(), QStringLiteral("Tamsu folder"));
        QCOMPARE(screen->body(), shown.isEmpty() ? LibraryScreen::Body::empty : LibraryScreen::Body::grid);
        QVERIFY(screen->refreshButton()->isVisible());
        // The share button belongs to selection mode and stays hidden while nothing is selected.
        QVERIFY(!screen->shareButton()->isVisible());
    }

    // The empty and error views centre lines that wrap; each gets the height of its text at
    // the width it is given, whether the window leaves room for one line or needs more.
    void wrappedLinesFit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("empty, narrow") << 300 << false;
        QTest::newRow("empty, phone") << 420 << false;
        QTest::newRow("empty, wide") << 1000 << false;
        QTest::newRow("error, narrow") << 300 << true;
        QTest::newRow("error, wide") << 1000 << true;
    }
    void wrappedLinesFit()
    {
        QFETCH(int, width);
        QFETCH(bool, blocked);
        LibraryFixture f(QSize(width, 820));
        // A plain file named Tamsu takes the folder's place, so the load fails and the error view
        // is shown instead of the empty one.
        if (blocked)
            QVERIFY(!test::writeFile(f.documents.path(), QStringLiteral("Tamsu"), "in the way").isEmpty());
        LibraryScreen *screen = f.open();
        QCOMPARE(screen->body(), blocked ? LibraryScreen::Body::error : LibraryScreen::Body::empty);
        // The last visible word-wrapping label is kept. The test only needs to know that at least
        // one such label is present.
        QLabel *wrapped = nullptr;
        for (QLabel *label : screen->findChildren<QLabel *>()) {
            if (label->wordWrap() && label->isVisible())
                wrapped = label;
        }
        QVERIFY(wrapped);
        // cutWrappedLabels lists the labels whose text does not fit. The list is joined into the
        // failure message, and QTRY allows for layout that happens later.
        QTRY_VERIFY2(test::cutWrappedLabels(screen).isEmpty(),
                     qPrintable(test::cutWrappedLabels(screen).join(u'\n')));
    }

    void everyLoadPassesThroughLoading()
    {
        LibraryFixture f;
        f.addImages({QStringLiteral("a.png")});
        LibraryController controller;
        QList<bool> loading;
        connect(&controller, &LibraryController::changed, &controller,
                [&] { loading.append(controller.isLoading()); });
        // Two loads called back to back must report four changes, two while loading and the last
        // one not loading. A second load neither hides the first's changes nor skips its own
        // loading state.
        controller.load();
        controller.load();
        QTRY_COMPARE(loading.size(), 4);
        QCOMPARE(loading.count(true), 2);
        QCOMPARE(loading.last(), false);
        QCOMPARE(controller.files().size(), 1);
    }

    void aLoadOutlivingTheScreenChangesNothing()
    {
        LibraryFixture f;
        f.addImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
        auto *screen = new LibraryScreen;
        QPointer<LibraryController> controller = &screen->controller();
        controller->load();
        delete screen;
        // Gives a load that outlived the screen time to finish. The files on disk must still be
        // untouched afterwards.
        QTest::qWait(200);
        QVERIFY(!controller);
        QCOMPARE(QDir(f.tamsu).entryList(QDir::Files).size(), 2);
    }

    void orderFollowsModificationTime()
    {
        LibraryFixture f;
        QDir().mkpath(f.tamsu);
        const QDateTime ten(QDate(2026, 5, 4), QTime(10, 0));
        // Alphabetical order would put ten-oh-five first and ten.png last, so only the times set
        // here produce the expected order of 10:05, 10:02 and 10:00.
        const QList<std::pair<QString, int>> files{
            {"ten.png", 0}, {"ten-oh-five.png", 5}, {"ten-oh-two.png", 2}};
        for (const auto &[name, minutes] : files) {
            test::setModified(test::writeImageFile(f.tamsu, name), ten.addSecs(60 * minutes));
        }
        LibraryScreen *screen = f.open();
        QCOMPARE(fileNames(screen->controller().files()),
                 (QStringList{"ten-oh-five.png", "ten-oh-two.png", "ten.png"}));
        // The grid must show the same files, in the same order, as the controller holds.
        QCOMPARE(fileNames(screen->grid()->files()), fileNames(screen->controller().files()));
    }

    void errorViewThenRefresh()
    {
        LibraryFixture f;
        // A file where the folder should be: it can be neither created nor listed.
        QVERIFY(!test::writeFile(f.documents.path(), QStringLiteral("Tamsu"), "in the way").isEmpty());
        LibraryScreen *screen = f.open();
        QCOMPARE(screen->body(), LibraryScreen::Body::error);
        QVERIFY(screen->errorText().startsWith(QStringLiteral("Could not read your Tamsu folder.\n")));
        // Something must follow the fixed first line, so the error text is longer than that line
        // alone.
        QVERIFY(screen->errorText().size() > QStringLiteral("Could not read your Tamsu folder.\n").size());
        QCOMPARE(screen->countText(), QStringLiteral("0 files"));
        QVERIFY(screen->settingsButton()->isVisible());

        // The blocking file is removed and a real folder with an image is written, so a refresh
        // must recover and clear the error.
        QVERIFY(QFile::remove(f.tamsu));
        f.addImages({QStringLiteral("back.png")});
        screen->refreshButton()->click();
        f.waitLoaded(screen);
        QCOMPARE(screen->body(), LibraryScreen::Body::grid);
        QVERIFY(!screen->controller().error());
    }

    void failedLoadKeepsTheLastFiles()
    {
        LibraryFixture f;
        f.addImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
        LibraryScreen *screen = f.open();
        QVERIFY(QDir(f.tamsu).removeRecursively());
        QVERIFY(!test::writeFile(f.documents.path(), QStringLiteral("Tamsu"), "in the way").isEmpty());
        screen->refreshButton()->click();
        f.waitLoaded(screen);
        QCOMPARE(screen->body(), LibraryScreen::Body::error);
        // The count still reads the two files from the earlier successful load, even though the
        // body now shows the error.
        QCOMPARE(screen->countText(), QStringLiteral("2 files"));
    }

    void selectionMode()
    {
        LibraryFixture f;
        const QStringList paths =
            f.addImages({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
        LibraryScreen *screen = f.open();
        LibraryGrid *grid = screen->grid();

        // A long press on tile 1 starts selection mode with that file alone.
        longPress(grid, 1);
        QCOMPARE(screen->controller().selected(), QStringList{paths.at(1)});
        QCOMPARE(screen->title(), QStringLiteral("1 selected"));
        QVERIFY(!screen->refreshButton()->isVisible());
        QVERIFY(screen->shareButton()->isVisible() && screen->deleteButton()->isVisible());
        // The release that ends a long press is not also a tap.
        QCOMPARE(f.current<LibraryScreen>(), screen);

        // In selection mode a tap toggles selection instead of opening a preview. The selection
        // keeps the order in which files were picked: tile 1 first, then tile 0.
        tap(grid, 0);
        QCOMPARE(screen->controller().selected(), (QStringList{paths.at(1), paths.at(0)}));
        QCOMPARE(screen->title(), QStringLiteral("2 selected"));
        QCOMPARE(f.current<LibraryScreen>(), screen);
        // The check mark fades in, so its opacity is polled until it reaches 1.
        QTRY_COMPARE(grid->checkOpacity(paths.at(0)), 1.0);

        // Tapping tile 1 leaves only tile 0 selected, and a long press on tile 0 removes that too.
        // With nothing left, selection mode ends.
        tap(grid, 1);
        longPress(grid, 0);
        QVERIFY(!screen->controller().inSelectionMode());
        QCOMPARE(screen->title(), QStringLiteral("Tamsu folder"));
        QVERIFY(screen->refreshButton()->isVisible());
        QTRY_COMPARE(grid->checkOpacity(paths.at(0)), 0.0);

        // The close mark leaves selection mode without leaving the page.
        longPress(grid, 2);
        screen->leadingButton()->click();
        QVERIFY(!screen->controller().inSelectionMode());
        QCOMPARE(f.current<LibraryScreen>(), screen);
    }

    void deleteSelected_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("oneAlreadyGone");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("cancel keeps everything")
            << QVariant(false) << false << QStringList{"a.png", "b.png", "c.png"};
        // An invalid QVariant stands for the dialog being dismissed without a choice. Like Cancel,
        // it must keep every file.
        QTest::newRow("dismissed keeps everything")
            << QVariant() << false << QStringList{"a.png", "b.png", "c.png"};
        // Tiles 2 and 0, which are c.png and a.png, are selected below, so confirming leaves only
        // b.png.
        QTest::newRow("confirmed") << QVariant(true) << false << QStringList{"b.png"};
        QTest::newRow("confirmed, one already gone") << QVariant(true) << true << QStringList{"b.png"};
    }
    void deleteSelected()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, oneAlreadyGone);
        QFETCH(QStringList, left);
        LibraryFixture f;
        const QStringList paths =
            f.addImages({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
        LibraryScreen *screen = f.open();
        longPress(screen->grid(), 2);
        tap(screen->grid(), 0);
        if (oneAlreadyGone) {
            // c.png disappears before the delete is confirmed. The delete must still finish and
            // remove a.png.
            QVERIFY(QFile::remove(paths.at(2)));
        }
        QSignalSpy pushed(f.stack, &PageStack::routePushed);
        PageStack::setNextAnswer(answer);
        screen->deleteButton()->click();
        // The confirmation dialog is pushed as a route straight away during the click, so exactly
        // one push is counted.
        QCOMPARE(pushed.size(), 1);
        auto *dialog = qobject_cast<AlertDialog *>(pushed.at(0).at(0).value<Route *>()->widget());
        QVERIFY(dialog);
        QCOMPARE(dialog->alert().title, QStringLiteral("Delete 2 images?"));
        QCOMPARE(dialog->alert().message,
                 QStringLiteral("This permanently removes the files from your Tamsu folder."));
        QCOMPARE(dialog->alert().actions.size(), 2);
        QCOMPARE(dialog->alert().actions.at(0).label, QStringLiteral("Cancel"));
        QCOMPARE(dialog->alert().actions.at(1).label, QStringLiteral("Delete"));

        if (answer == QVariant(true)) {
            QTRY_VERIFY(!screen->controller().inSelectionMode());
            f.waitLoaded(screen);
            QCOMPARE(fileNames(screen->controller().files()), left);
        } else {
            // The short wait gives a wrongly applied delete time to show up before the selection
            // and files are checked.
            QTest::qWait(100);
            QCOMPARE(screen->controller().selected().size(), 2);
            QCOMPARE(fileNames(screen->controller().files()), left);
        }
        QStringList onDisk = QDir(f.tamsu).entryList(QDir::Files, QDir::Name);
        if (oneAlreadyGone) {
            QCOMPARE(onDisk, left);
        } else if (answer == QVariant(true)) {
            QCOMPARE(onDisk, left);
        } else {
            QCOMPARE(onDisk.size(), 3);
        }
    }

    void deleteSkipsFolders()
    {
        // A selected path that turned into a folder is not removed with its contents.
        LibraryFixture f;
        const QStringList paths = f.addImages({QStringLiteral("a.png")});
        LibraryScreen *screen = f.open();
        longPress(screen->grid(), 0);
        QVERIFY(QFile::remove(paths.at(0)));
        // The selected path now names a folder with a file inside. After the delete that file must
        // still be there.
        QVERIFY(QDir().mkpath(paths.at(0)));
        test::writeFile(paths.at(0), QStringLiteral("keep.txt"), "x");
        PageStack::setNextAnswer(true);
        screen->deleteButton()->click();
        QTRY_VERIFY(!screen->controller().inSelectionMode());
        QVERIFY(QFileInfo::exists(paths.at(0) + QStringLiteral("/keep.txt")));
    }

    void shareInSelectionOrder_data()
    {
        QTest::addColumn<ShareResult>("answer");
        QTest::newRow("shared") << ShareResult::success;
        QTest::newRow("dismissed") << ShareResult::dismissed;
        QTest::newRow("unavailable") << ShareResult::unavailable;
    }
    void shareInSelectionOrder()
    {
        QFETCH(ShareResult, answer);
        LibraryFixture f;
        const QStringList paths =
            f.addImages({QStringLiteral("a.png"), QStringLiteral("b.jpg"), QStringLiteral("c.webp")});
        LibraryScreen *screen = f.open();
        // Tiles are selected in the order 2, 0, 1, meaning c, a, b. The request must list the
        // files in that order, with a MIME type that matches each suffix.
        longPress(screen->grid(), 2);
        tap(screen->grid(), 0);
        tap(screen->grid(), 1);
        ShareSheet::clearRequests();
        ShareSheet::setNextAnswer(answer);
        screen->shareButton()->click();
        // The sheet's outcome is not examined: the selection is cleared once it is finished.
        QTRY_VERIFY(!screen->controller().inSelectionMode());
        QCOMPARE(ShareSheet::requests().size(), 1);
        const ShareRequest request = ShareSheet::requests().at(0);
        QCOMPARE(request.subject, std::optional<QString>(QStringLiteral("TAMSU images")));
        QStringList shared;
        QStringList types;
        for (const ShareFile &file : request.files) {
            shared.append(file.path);
            types.append(file.mimeType);
        }
        QCOMPARE(shared, (QStringList{paths.at(2), paths.at(0), paths.at(1)}));
        QCOMPARE(types, (QStringList{"image/webp", "image/png", "image/jpeg"}));
        // Sharing removes nothing from the folder.
        QCOMPARE(QDir(f.tamsu).entryList(QDir::Files).size(), 3);
        // Both the recorded requests and any unused answers are cleared, so they do not reach
        // later tests.
        ShareSheet::clearRequests();
        ShareSheet::clearNextAnswers();
    }

    void previewSharesItsImage()
    {
        LibraryFixture f;
        const QStringList paths = f.addImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
        LibraryScreen *screen = f.open();
        LibraryPreview *preview = f.openPreview(screen, 1);
        QVERIFY(preview);
        ShareSheet::clearRequests();
        ShareSheet::setNextAnswer(ShareResult::success);
        QTest::mouseClick(preview->shareButton(), Qt::LeftButton);
        QTRY_COMPARE(ShareSheet::requests().size(), 1);
        // A single image uses the subject without the plural s. The preview stays on top after
        // sharing.
        QCOMPARE(ShareSheet::requests().at(0).subject, std::optional<QString>(QStringLiteral("TAMSU image")));
        QCOMPARE(ShareSheet::requests().at(0).files.size(), 1);
        QCOMPARE(ShareSheet::requests().at(0).files.at(0).path, paths.at(1));
        QCOMPARE(f.current<LibraryPreview>(), preview);
        ShareSheet::clearRequests();
    }

    void sitsInTheLibraryTab()
    {
        LibraryFixture f;
        LibraryScreen *screen = f.open();
        QVERIFY(screen->navigation()->current() == AppNavTab::library);
        const int depth = f.stack->depth();
        // The current tab's destination does nothing here.
        screen->navigation()->goLibrary(screen);
        // Going to the library from the library tab pushes nothing, so the stack depth stays the
        // same.
        QCOMPARE(f.stack->depth(), depth);
    }

    void previewCounterAndPages_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("next");
        // The counter reads index plus one over the count. On the last image, or on a single one,
        // Right leaves it unchanged.
        QTest::newRow("third of five") << 5 << 2 << "3 / 5"
                                       << "4 / 5";
        QTest::newRow("last of five stays") << 5 << 4 << "5 / 5"
                                            << "5 / 5";
        QTest::newRow("single image") << 1 << 0 << "1 / 1"
                                      << "1 / 1";
    }
    void previewCounterAndPages()
    {
        QFETCH(int, images);
        QFETCH(int, tapped);
        QFETCH(QString, opened);
        QFETCH(QString, next);
        LibraryFixture f;
        QStringList names;
        for (int i = 0; i < images; ++i) {
            names.append(QStringLiteral("p%1.png").arg(i));
        }
        f.addImages(names);
        LibraryScreen *screen = f.open();
        LibraryPreview *preview = f.openPreview(screen, tapped);
        QVERIFY(preview);
        QCOMPARE(preview->counterText(), opened);
        QTest::keyClick(preview, Qt::Key_Right);
        QTRY_COMPARE(preview->counterText(), next);
        // The turn (300 ms) has ended where it should, and nothing moves outside the pages.
        QTest::qWait(400);
        // Once the turn has settled, the pager rests exactly on the current index and not between
        // two pages.
        QCOMPARE(preview->pagerPosition(), qreal(preview->index()));
        QCOMPARE(preview->counterText(), next);
        // Pages -1 and images, one past the last, lie outside the range, and moving to them must
        // change nothing.
        preview->goToPage(-1);
        preview->goToPage(images);
        QTest::qWait(100);
        QCOMPARE(preview->counterText(), next);
        QCOMPARE(preview->files().size(), images);
    }

    // From the keyboard: the arrow keys, Home and End move the current tile (never off the grid),
    // Return opens it, Shift+Return and the menu key select as a long press does.
    void keyboardMovesOpensAndSelects()
    {
        LibraryFixture f;
        QStringList names;
        for (int i = 0; i < 7; ++i)
            names.append(QStringLiteral("k%1.png").arg(i));
        const QStringList paths = f.addImages(names);
        LibraryScreen *screen = f.open();
        LibraryGrid *grid = screen->grid();
        const int columns = grid->columnCount();
        // Seven images across two to six columns make sure there is a second row, so Down has
        // somewhere to go.
        QVERIFY(columns >= 2 && columns < 7);
        grid->setFocus(Qt::TabFocusReason);
        QVERIFY(grid->hasFocus());

        // Left on the first tile stays on 0. Down from 1 lands on 1 plus columns, and Down from
        // the last tile, 6, stays on 6.
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentIndex(), 0);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex(), 1);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex(), 1 + columns);
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(grid->currentIndex(), 6);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex(), 6);
        QTest::keyClick(grid, Qt::Key_Home);
        QCOMPARE(grid->currentIndex(), 0);

        QTest::keyClick(grid, Qt::Key_Right);
        // Shift+Return selects the current tile, 1. The menu key on that same selected tile then
        // clears it, which ends selection mode without leaving the screen.
        QTest::keyClick(grid, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(screen->controller().selected(), QStringList{paths.at(1)});
        QTest::keyClick(grid, Qt::Key_Menu);
        QVERIFY(!screen->controller().inSelectionMode());
        QCOMPARE(f.current<LibraryScreen>(), screen);

        // Return outside selection mode opens the preview on the current tile, index 1.
        QTest::keyClick(grid, Qt::Key_Return);
        f.stack->finishTransition();
        LibraryPreview *preview = f.current<LibraryPreview>();
        QVERIFY(preview);
        QCOMPARE(preview->index(), 1);
    }

    void previewSwipe()
    {
        LibraryFixture f(QSize(800, 900));
        f.addImages({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
        LibraryScreen *screen = f.open();
        LibraryPreview *preview = f.openPreview(screen, 0);
        QVERIFY(preview);
        // The drag goes 500 pixels to the left from x 600 in ten steps of 50. That is enough to
        // turn to the second of three images.
        const QPoint from(600, 450);
        QTest::mousePress(preview, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(preview, from - QPoint(50 * step, 0));
        }
        QTest::mouseRelease(preview, Qt::LeftButton, {}, from - QPoint(500, 0));
        QTRY_COMPARE(preview->counterText(), QStringLiteral("2 / 3"));
        QTRY_COMPARE(preview->pagerPosition(), 1.0);
    }

    void zoomLimits_data()
    {
        QTest::addColumn<QList<qreal>>("factors");
        QTest::addColumn<qreal>("scale");
        // 3 times 3 would be 9, which is held at 4. 0.5 is held at the fitted scale of 1. 2
        // followed by 0.25 gives 0.5, which is also held at 1, and 1.5 times 1.5 gives 2.25.
        QTest::newRow("stops at 4x") << QList<qreal>{3, 3} << 4.0;
        QTest::newRow("never below the fitted size") << QList<qreal>{0.5} << 1.0;
        QTest::newRow("in and back out") << QList<qreal>{2, 0.25} << 1.0;
        QTest::newRow("between") << QList<qreal>{1.5, 1.5} << 2.25;
    }
    void zoomLimits()
    {
        QFETCH(QList<qreal>, factors);
        QFETCH(qreal, scale);
        LibraryFixture f;
        QDir().mkpath(f.tamsu);
        const QString path = test::writeImageFile(f.tamsu, QStringLiteral("z.png"), QSize(400, 300));
        // The delete callback is a coroutine that does nothing, since only zoom is tested here.
        LibraryPreview preview({path}, 0, [](QString) -> QCoro::Task<> { co_return; });
        preview.resize(400, 500);
        preview.show();
        ZoomableImage *page = preview.pageAt(0);
        QVERIFY(page);
        for (const qreal factor : factors) {
            page->zoomBy(factor, QPointF(page->width() / 2.0, page->height() / 2.0));
        }
        QCOMPARE(page->scale(), scale);
        // The zoomed page always covers the view.
        QVERIFY(page->translation().x() <= 0 &&
                page->translation().x() >= page->width() * (1 - scale) - 0.01);
    }

    void wheelZoomsAboutThePointer()
    {
        LibraryFixture f;
        QDir().mkpath(f.tamsu);
        const QString path = test::writeImageFile(f.tamsu, QStringLiteral("z.png"), QSize(400, 300));
        LibraryPreview preview({path}, 0, [](QString) -> QCoro::Task<> { co_return; });
        preview.resize(400, 500);
        preview.show();
        ZoomableImage *page = preview.pageAt(0);
        const QPointF at(100, 100);
        // Twenty notches of 120 each are more than enough to reach maxScale.
        for (int i = 0; i < 20; ++i) {
            QWheelEvent wheel(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(page, &wheel);
        }
        QCOMPARE(page->scale(), ZoomableImage::maxScale);
        // A point p is shown at p times scale plus translation. A translation of -at times
        // (maxScale - 1) keeps the point at (100, 100) under the pointer. At a scale of 4 that
        // offset would be (-300, -300).
        QCOMPARE(page->translation(), -at * (ZoomableImage::maxScale - 1));
    }

    void brokenImageInThePreview()
    {
        LibraryFixture f;
        QDir().mkpath(f.tamsu);
        // The file has text content under a .jpg name, so the page must report itself as broken
        // instead of showing an image.
        const QString path = test::writeFile(f.tamsu, QStringLiteral("broken.jpg"), "not a jpeg");
        LibraryPreview preview({path}, 0, [](QString) -> QCoro::Task<> { co_return; });
        preview.resize(400, 500);
        preview.show();
        QTRY_VERIFY(preview.pageAt(0)->isBroken());
    }

    void deleteFromThePreview_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("cancel") << QVariant(false) << 4;
        QTest::newRow("confirmed") << QVariant(true) << 3;
    }
    void deleteFromThePreview()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, left);
        LibraryFixture f;
        const QStringList paths = f.addImages({QStringLiteral("a.png"), QStringLiteral("b.png"),
                                               QStringLiteral("c.png"), QStringLiteral("d.png")});
        LibraryScreen *screen = f.open();
        LibraryPreview *preview = f.openPreview(screen, 1);
        QVERIFY(preview);
        QSignalSpy pushed(f.stack, &PageStack::routePushed);
        PageStack::setNextAnswer(answer);
        // This deletes image b, at index 1 of four. Confirming returns to the library and reloads
        // it with three files, and cancelling keeps the preview open on 2 / 4.
        QTest::mouseClick(preview->deleteButton(), Qt::LeftButton);
        QCOMPARE(pushed.size(), 1);
        auto *dialog = qobject_cast<AlertDialog *>(pushed.at(0).at(0).value<Route *>()->widget());
        QCOMPARE(dialog->alert().title, QStringLiteral("Delete image?"));
        QCOMPARE(dialog->alert().message,
                 QStringLiteral("This permanently removes the file from your Tamsu folder."));
        if (answer == QVariant(true)) {
            QTRY_COMPARE(f.current<LibraryScreen>(), screen);
            f.waitLoaded(screen);
            QVERIFY(!QFileInfo::exists(paths.at(1)));
        } else {
            QTest::qWait(100);
            QCOMPARE(f.current<LibraryPreview>(), preview);
            QCOMPARE(preview->counterText(), QStringLiteral("2 / 4"));
            QVERIFY(QFileInfo::exists(paths.at(1)));
        }
        QCOMPARE(screen->controller().files().size(), left);
    }
};

QTEST_MAIN(TestLibraryScreen)
#include "tst_library_screen.moc"
