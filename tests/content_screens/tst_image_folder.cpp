/*
 * Tests image folder scanning, reduced-size decoding and the thumbnail loader against real files
 * in temporary folders. scanImageFolder yields an ImageFolderScan whose files are the folder's own
 * image entries, newest first. A missing folder fills the error instead. The folder's path is
 * derived from the documents folder reported by FakeFolders. decodeImageToFill crops to the target
 * size and decodeImageToFit scales within it. ThumbnailLoader decodes asynchronously, reports
 * through its ready signal and caches results, failures included, by path and size.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/fake_folders.h"
#include "support/image_files.h"
#include "utils/image_decoding.h"
#include "utils/image_folder.h"
#include "utils/thumbnail_loader.h"

using namespace tamsu;

namespace {

// Bare file names in scan order, so tests can compare order without temporary paths.
QStringList names(const ImageFolderScan &scan)
{
    QStringList result;
    for (const ImageFile &file : scan.files) {
        result.append(QFileInfo(file.path).fileName());
    }
    return result;
}

} // namespace

class TestImageFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsImageFilesOnly_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("expected");
        // Endings match in any letter case. "d.jpeg.txt" is dropped because only the last ending
        // counts, and "c.gif" shows that not every image format is kept.
        QTest::newRow("endings in any case")
            << QStringList{"A.JPG", "b.Heic", "c.gif", "d.jpeg.txt", "e.PnG", "f.webp", "g.jpeg"}
            << QStringList{} << QStringList{"A.JPG", "b.Heic", "e.PnG", "f.webp", "g.jpeg"};
        // A folder named like an image is not kept, and images inside sub-folders are not listed.
        QTest::newRow("sub-folder named like an image")
            << QStringList{"A.JPG"} << QStringList{"e.png", "nested"} << QStringList{"A.JPG"};
        // "png" and "jpg." contain an image word but have no such ending, and the x.jpg folder is
        // skipped.
        QTest::newRow("only other files and folders")
            << QStringList{"notes.txt", "png", "jpg."} << QStringList{"x.jpg"} << QStringList{};
        QTest::newRow("empty") << QStringList{} << QStringList{} << QStringList{};
    }
    void keepsImageFilesOnly()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        for (const QString &name : files) {
            QVERIFY(!test::writeFile(dir.path(), name, "x").isEmpty());
        }
        for (const QString &name : folders) {
            QVERIFY(QDir(dir.path()).mkpath(name));
            // An image inside a sub-folder is not one of the folder's own entries.
            QVERIFY(!test::writeFile(dir.filePath(name), QStringLiteral("inner.png"), "x").isEmpty());
        }
        const ImageFolderScan scan = scanImageFolder(dir.path());
        QVERIFY(!scan.error);
        QStringList found = names(scan);
        // Both sides are sorted because this test is about which entries are kept, not their
        // order.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    void followsLinksToFilesOnly()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString target = test::writeImageFile(outside.path(), QStringLiteral("real.png"));
        // Only the link to an existing image file is kept. The dangling link and the link to a
        // folder, though named .png, are dropped.
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("link.png"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.png")),
                            dir.filePath(QStringLiteral("dangling.png"))));
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("folder.png"))));
        QCOMPARE(names(scanImageFolder(dir.path())), QStringList{QStringLiteral("link.png")});
    }

    void newestFirst_data()
    {
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<QStringList>("expected");
        // File i is named f<i>.jpg and modified at 10:00 plus minutes[i].
        QTest::newRow("10:00, 10:05, 10:02")
            << QList<int>{0, 5, 2} << QStringList{"f1.jpg", "f2.jpg", "f0.jpg"};
        QTest::newRow("already newest first")
            << QList<int>{9, 3, 1} << QStringList{"f0.jpg", "f1.jpg", "f2.jpg"};
        // f0 and f1 share minute 4; f2 at minute 7 comes first, then the tie is broken by name, so
        // f0 precedes f1.
        QTest::newRow("equal times by name")
            << QList<int>{4, 4, 7} << QStringList{"f2.jpg", "f0.jpg", "f1.jpg"};
    }
    void newestFirst()
    {
        QFETCH(QList<int>, minutes);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // A fixed base time keeps the expected order independent of the clock.
        const QDateTime ten(QDate(2026, 3, 1), QTime(10, 0));
        for (int i = 0; i < minutes.size(); ++i) {
            const QString path = test::writeFile(dir.path(), QStringLiteral("f%1.jpg").arg(i), "x");
            QVERIFY(test::setModified(path, ten.addSecs(60 * minutes.at(i))));
        }
        QCOMPARE(names(scanImageFolder(dir.path())), expected);
    }

    void missingFolderIsAnError()
    {
        QTemporaryDir dir;
        // A path inside the temporary folder that was never created.
        const ImageFolderScan scan = scanImageFolder(dir.filePath(QStringLiteral("absent")));
        QVERIFY(scan.error);
        QVERIFY(!scan.error->isEmpty());
        QVERIFY(scan.files.empty());
    }

    void tamsuFolderFollowsTheDocumentsFolder()
    {
        // With the fake documents folder unset there is no path. Once it is set, the path is that
        // folder plus "/Tamsu".
        test::FakeFolders folders;
        QCOMPARE(tamsuFolderPath(), std::nullopt);
        folders.documentsFolder = QStringLiteral("/home/asha/Documents");
        QCOMPARE(tamsuFolderPath(), std::optional<QString>(QStringLiteral("/home/asha/Documents/Tamsu")));
    }

    void decodesAtTheShownSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("fileSize");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("expected");
        // Fill always returns exactly the target size, cropping the overflow.
        QTest::newRow("jpeg cropped to a card")
            << "big.jpg" << QSize(2000, 1500) << true << QSize(240, 300) << QSize(240, 300);
        QTest::newRow("png cropped to a tile")
            << "wide.png" << QSize(900, 300) << true << QSize(170, 170) << QSize(170, 170);
        // Fit keeps the aspect ratio: 2000×1500 into 800×800 scales by 0.4, giving 800×600.
        QTest::newRow("jpeg fitted") << "big.jpg" << QSize(2000, 1500) << false << QSize(800, 800)
                                     << QSize(800, 600);
        // An image already within the target keeps its own size.
        QTest::newRow("small image never enlarged to fit")
            << "small.png" << QSize(100, 50) << false << QSize(800, 800) << QSize(100, 50);
        // Sizes that a reduced JPEG decode (1/2, 1/4, 1/8) does not divide evenly.
        QTest::newRow("odd jpeg fitted")
            << "odd.jpg" << QSize(4001, 3001) << false << QSize(1000, 1000) << QSize(1000, 750);
        // As in the fitted odd row above, 4001×3001 into 1000×1000 gives a height of
        // 3001×1000/4001 ≈ 750. This row checks that cropping still lands on exactly 100×100.
        QTest::newRow("odd jpeg cropped")
            << "odd.jpg" << QSize(1001, 751) << true << QSize(100, 100) << QSize(100, 100);
        // 1600×1200 into 200×200 is exactly one eighth, giving 200×150.
        QTest::newRow("jpeg fitted to an eighth")
            << "big.jpg" << QSize(1600, 1200) << false << QSize(200, 200) << QSize(200, 150);
    }

    // A reduced decode shows the same picture: the left half red and the right half blue stay so,
    // cropped about the centre or fitted whole.
    void reducedDecodeKeepsThePicture()
    {
        QTemporaryDir dir;
        QImage halves(2000, 1000, QImage::Format_RGB32);
        halves.fill(Qt::blue);
        // The temporary QPainter ends painting at the end of the statement, before the image is
        // saved.
        QPainter(&halves).fillRect(0, 0, 1000, 1000, Qt::red);
        const QString path = dir.filePath(QStringLiteral("halves.jpg"));
        QVERIFY(halves.save(path, "jpg", 90));
        // Loose thresholds allow for JPEG colour loss.
        const auto reddish = [](QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; };
        const auto bluish = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; };

        // Filling 100×100 crops the centre 1000×1000 square (x from 500 to 1500), half red and
        // half blue, so pixel x=10 is red and x=90 is blue.
        const QImage filled = decodeImageToFill(path, QSize(100, 100));
        QCOMPARE(filled.size(), QSize(100, 100));
        QVERIFY(reddish(filled.pixel(10, 50)));
        QVERIFY(bluish(filled.pixel(90, 50)));

        // Fitting 2000×1000 into 200×200 scales by 0.1, giving 200×100.
        const QImage fitted = decodeImageToFit(path, QSize(200, 200));
        QCOMPARE(fitted.size(), QSize(200, 100));
        QVERIFY(reddish(fitted.pixel(20, 50)));
        QVERIFY(bluish(fitted.pixel(180, 50)));
    }
    void decodesAtTheShownSize()
    {
        QFETCH(QString, name);
        QFETCH(QSize, fileSize);
        QFETCH(bool, fill);
        QFETCH(QSize, target);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        const QString path = test::writeImageFile(dir.path(), name, fileSize);
        const QImage image = fill ? decodeImageToFill(path, target) : decodeImageToFit(path, target);
        QCOMPARE(image.size(), expected);
    }

    void brokenImagesDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("text") << QByteArray("not an image at all");
        QTest::newRow("truncated jpeg header") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    }
    void brokenImagesDecodeToNothing()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = test::writeFile(dir.path(), QStringLiteral("broken.jpg"), bytes);
        // A null image is how both decoders report a file they cannot read.
        QVERIFY(decodeImageToFill(path, QSize(64, 64)).isNull());
        QVERIFY(decodeImageToFit(path, QSize(64, 64)).isNull());
    }

    void loaderCachesAndReportsFailures()
    {
        QTemporaryDir dir;
        const QString good = test::writeImageFile(dir.path(), QStringLiteral("good.png"), QSize(300, 200));
        const QString bad = test::writeFile(dir.path(), QStringLiteral("bad.png"), "garbage");
        ThumbnailLoader loader(ThumbnailLoader::Fit::fill);
        QSignalSpy ready(&loader, &ThumbnailLoader::ready);
        loader.request(good, QSize(50, 50));
        loader.request(bad, QSize(50, 50));
        // The repeated request for good does not add a signal, so exactly two ready signals are
        // expected.
        loader.request(good, QSize(50, 50));
        // Decoding runs asynchronously, so the count is polled.
        QTRY_COMPARE(ready.size(), 2);
        QVERIFY(loader.find(good, QSize(50, 50)));
        QCOMPARE(loader.find(good, QSize(50, 50))->image.size(), QSize(50, 50));
        // A failure is cached too, as an entry whose failed() is true.
        QVERIFY(loader.find(bad, QSize(50, 50))->failed());
        // The cache is keyed by size as well as path.
        QVERIFY(!loader.find(good, QSize(60, 60)));
        // A cached result is not decoded again.
        loader.request(good, QSize(50, 50));
        // Requesting a cached result starts no work and queues none.
        QCOMPARE(loader.runningCount() + loader.pendingCount(), 0);
        // Clearing empties the cache, failures included.
        loader.clear();
        QVERIFY(!loader.find(good, QSize(50, 50)));
    }
};

QTEST_MAIN(TestImageFolder)
#include "tst_image_folder.moc"
