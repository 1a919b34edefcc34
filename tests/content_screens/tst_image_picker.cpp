/*
 * Tests ImagePicker::prepare on images written into one temporary folder and checks the copy it
 * writes into a second folder: its format, its pixel size, and that the source file is left as it
 * was. A second table gives it files that cannot be used and expects a failed status, a fixed
 * error text and an empty target folder. The last test goes through pickImage, with the file
 * dialog's answer set beforehand through FilePicker::setNextFiles. cleanup clears those queued
 * answers after each test so that none carry over into the next one.
 */
#include "platform/image_picker.h"
#include "support/task_capture.h"
#include "ui/file_picker.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// Fills a whole image of the given size with one colour. A transparent image uses ARGB32 with a
// fill of alpha 120, so it has real transparency; an opaque one uses RGB32. A null format lets
// QImage::save choose the format from the file's suffix. The result of save is not checked, so
// later reads are what show whether the write worked.
QString writeImage(const QTemporaryDir &dir, const QString &name, QSize size, bool transparent,
                   const char *format)
{
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? QColor(200, 30, 30, 120) : QColor(30, 120, 200));
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

} // namespace

// The image picker of this platform: every chosen file is checked, scaled into the box and
// written anew, and what cannot be a photo is refused with a clear reason.
class TestImagePicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { FilePicker::clearNextFiles(); }

    void scalesIntoTheBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("transparent");
        // The longer side of each expected size is 1024 or less. For example, 3000x2000 scales by
        // 1024/3000 and gives a height of 682.67, which is expected as 682. A 200x100 image is
        // already small enough and keeps its size.
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("wide photo") << "wide.jpg" << QSize(3000, 2000) << false << QSize(1024, 682)
                                    << QByteArray("jpeg");
        QTest::newRow("tall photo") << "tall.png" << QSize(900, 1800) << false << QSize(512, 1024)
                                    << QByteArray("jpeg");
        QTest::newRow("small stays") << "small.bmp" << QSize(200, 100) << false << QSize(200, 100)
                                     << QByteArray("jpeg");
        // Only this row is transparent, and it is the only one that expects PNG output. The opaque
        // PNG and BMP sources are all expected back as JPEG.
        QTest::newRow("transparency kept as PNG")
            << "clear.png" << QSize(2048, 2048) << true << QSize(1024, 1024) << QByteArray("png");
        // This file holds PNG data under a .jpg name (see the written format below). It must still
        // be read and come out as a 1024x1024 JPEG.
        QTest::newRow("mislabelled PNG named .jpg")
            << "really_png.jpg" << QSize(1500, 1500) << false << QSize(1024, 1024) << QByteArray("jpeg");
    }

    void scalesIntoTheBox()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, transparent);
        QFETCH(QSize, expected);
        QFETCH(QByteArray, format);
        QTemporaryDir source;
        QTemporaryDir target;
        // Only the mislabelled row forces PNG bytes. Every other row passes null, so the file's
        // own suffix decides its format.
        const char *written = name.startsWith(QLatin1String("really_png")) ? "PNG" : nullptr;
        const QString path = writeImage(source, name, size, transparent, written);
        const ImagePickResult result = ImagePicker::prepare(path, {}, target.path());
        QCOMPARE(result.status, ImagePickResult::Status::picked);
        // The result must be a new file inside the target folder, never the source path handed
        // back.
        QVERIFY(result.path.startsWith(target.path()));
        QImageReader reader(result.path);
        // QImageReader::format inspects the file's content, so this checks the bytes that were
        // written, not the name given to the file.
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), expected);
        // The original is left as it was.
        QCOMPARE(QImageReader(path).size(), size);
    }

    void refusesWhatIsNotAPhoto_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        // Each kind number matches a case in the switch of the test below. Every case uses the
        // name photo.jpg except kind 3.
        QTest::newRow("text named .jpg") << 0 << "the file is not an image";
        QTest::newRow("zero bytes") << 1 << "the file is not an image";
        QTest::newRow("100 MB") << 2 << "the file is larger than 50 MB";
        QTest::newRow("missing") << 3 << "the file cannot be read";
        QTest::newRow("truncated JPEG") << 4 << "the file is not an image";
    }

    void refusesWhatIsNotAPhoto()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        QTemporaryDir source;
        QTemporaryDir target;
        QString path = source.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        switch (kind) {
        case 0:
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just some words, not a picture");
            break;
        case 1:
            QVERIFY(file.open(QIODevice::WriteOnly));
            break;
        case 2:
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Setting the size reserves 100 MB without writing any image data. That is above the
            // 50 MB limit named in the expected error.
            QVERIFY(file.resize(100LL * 1024 * 1024));
            break;
        case 3:
            // The path is switched to a file that is never created, and the photo.jpg handle is
            // never opened, so close below has nothing to do.
            path = source.filePath(QStringLiteral("gone.jpg"));
            break;
        case 4: {
            const QString whole =
                writeImage(source, QStringLiteral("whole.jpg"), QSize(800, 800), false, nullptr);
            QFile full(whole);
            QVERIFY(full.open(QIODevice::ReadOnly));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Only the first 40 bytes of a complete JPEG are copied. The start of the file is
            // valid, but the image data is cut off.
            file.write(full.read(40));
            break;
        }
        }
        file.close();
        const ImagePickResult result = ImagePicker::prepare(path, {}, target.path());
        QCOMPARE(result.status, ImagePickResult::Status::failed);
        QCOMPARE(result.error, error);
        // A refused file must leave nothing behind in the target folder, not even a partial file.
        QVERIFY(QDir(target.path()).isEmpty());
    }

    // The photo library is the file dialog (answered in advance); there is no camera here.
    void picksThroughTheDialog()
    {
        QTemporaryDir source;
        const QString path = writeImage(source, QStringLiteral("me.png"), QSize(2000, 1000), false, nullptr);
        // 2000x1000 is expected to come back at 1024x512, with its longer side fitted to 1024 and
        // the ratio kept.
        FilePicker::setNextFiles({path});
        auto picked = captureResult(ImagePicker::pickImage(nullptr, ImageSource::gallery));
        // pickImage completes asynchronously. QTRY_VERIFY keeps the event loop running until the
        // captured result holds a value.
        QTRY_VERIFY(picked->has_value());
        QCOMPARE((*picked)->status, ImagePickResult::Status::picked);
        QCOMPARE(QImageReader((*picked)->path).size(), QSize(1024, 512));

        // An empty answer list stands for closing the dialog without choosing, which must give
        // cancelled and not failed.
        FilePicker::setNextFiles({});
        auto cancelled = captureResult(ImagePicker::pickImage(nullptr, ImageSource::gallery));
        QTRY_VERIFY(cancelled->has_value());
        QCOMPARE((*cancelled)->status, ImagePickResult::Status::cancelled);

        // A camera request must finish as failed and carry a reason in its error text.
        auto camera = captureResult(ImagePicker::pickImage(nullptr, ImageSource::camera));
        QTRY_VERIFY(camera->has_value());
        QCOMPARE((*camera)->status, ImagePickResult::Status::failed);
        QVERIFY(!(*camera)->error.isEmpty());
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_image_picker.moc"
