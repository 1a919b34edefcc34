/*
 * Qt Test cases for the file-name helpers in utils/file_names.h: extension parsing, cleaning of
 * arbitrary names, choosing and exclusively creating a free file in a folder, image and MIME
 * mapping, and size formatting. Each `*_data` slot fills a table whose rows the slot of the same
 * base name reads with QFETCH, following Qt Test's data-driven convention. File-system tests work
 * in a fresh QTemporaryDir, seed it with touch, then read contents back with contentOf or count
 * entries. This proves nothing beyond the returned path was created or overwritten. The coroutine
 * createUniqueFile is run to completion with QCoro::waitFor.
 */
#include "utils/file_names.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;

namespace {

// Writes content to path, replacing any earlier content. The default "keep" is a marker that later
// checks read back to prove a seeded file was left untouched.
void touch(const QString &path, const QByteArray &content = "keep")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields "<missing>" rather than an empty array, so a deleted
    // file never compares equal to a file that was emptied.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString repeated(const QString &unit, int count, const QString &tail = {})
{
    // Builds count copies of unit followed by tail; for example, repeated("x", 116, ".png") is 120
    // UTF-16 units long.
    return unit.repeated(count) + tail;
}

// One half of a surrogate pair, alone (string literals cannot hold one).
QString half(char16_t unit)
{
    // Building the QChar from a single UTF-16 unit gives a one-unit string, so unpaired surrogate
    // halves can be passed in.
    return QString(QChar(unit));
}

} // namespace

class TestFileNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the text after the last dot counts, lower-cased. A dot in first or last place yields no
    // extension.
    void extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper case") << "Photo.PNG"
                                    << "png";
        QTest::newRow("last dot wins") << "a.tar.gz"
                                       << "gz";
        QTest::newRow("leading dot only") << ".profile"
                                          << "";
        QTest::newRow("trailing dot") << "notes."
                                      << "";
        QTest::newRow("no dot") << "README"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(fileExtension(name), extension);
    }

    // The expected outputs show the steps: keep the last path component under either separator,
    // replace control and reserved characters with '_', trim leading dots and blanks, cap the
    // length, and fall back to "file" when nothing is left.
    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("empty") << ""
                               << "file";
        QTest::newRow("dots alone") << "..."
                                    << "file";
        QTest::newRow("dot dot") << ".."
                                 << "file";
        QTest::newRow("blanks alone") << "   "
                                      << "file";
        QTest::newRow("windows path") << "C:\\Users\\x\\a?.png"
                                      << "a_.png";
        QTest::newRow("posix path") << "/tmp/x/a?.png"
                                    << "a_.png";
        QTest::newRow("climbing path") << "../../etc/passwd"
                                       << "passwd";
        QTest::newRow("climbing backslashes") << "..\\..\\..\\boot.ini"
                                              << "boot.ini";
        // The last component is "..", which is all dots, so the fallback applies.
        QTest::newRow("path ending in dot dot") << "a/b/.."
                                                << "file";
        QTest::newRow("trailing separator") << "photos/"
                                            << "file";
        // Trimming removes the outer blanks and the leading dot together, giving "hidden".
        QTest::newRow("hidden with blanks") << " .hidden "
                                            << "hidden";
        // Stripping the leading dot turns the extension into the whole name.
        QTest::newRow("extension alone") << ".png"
                                         << "png";
        QTest::newRow("tab inside") << "a\tb.png"
                                    << "a_b.png";
        QTest::newRow("line break inside") << "a\nb.png"
                                           << "a_b.png";
        QTest::newRow("control and NUL")
            << QString(QStringLiteral("a") + QChar(0) + QChar(0x1f) + QStringLiteral("b")) << "a__b";
        QTest::newRow("reserved characters") << "a<b>c:d\"e|f?g*h.txt"
                                             << "a_b_c_d_e_f_g_h.txt";
        QTest::newRow("unicode kept") << "Fotoğraf 🙂.jpg"
                                      << "Fotoğraf 🙂.jpg";
        // 116 + 4 = 120 units: the cap itself, kept as is.
        QTest::newRow("exactly 120 units") << repeated("x", 116, ".png") << repeated("x", 116, ".png");
        // 121 units: the cut keeps the last 120, so the one extra unit comes off the front and the
        // extension survives.
        QTest::newRow("121 units lose the first")
            << QString("y" + repeated("x", 116, ".png")) << repeated("x", 116, ".png");
        // 100 + 96 + 4 = 200 units; dropping the first 80 leaves 20 'a', 96 'b' and ".jpg".
        QTest::newRow("200 units keep the last 120")
            << QString(repeated("a", 100) + repeated("b", 96, ".jpg"))
            << QString(repeated("a", 20) + repeated("b", 96, ".jpg"));
        // Only the last 120 units survive, so 9996 'z' become 116.
        QTest::newRow("10000 units") << repeated("z", 9996, ".gif") << repeated("z", 116, ".gif");
        // The cut falls inside a surrogate pair: the orphaned half goes too.
        QTest::newRow("cut inside a pair") << repeated("😀", 61, "b") << repeated("😀", 59, "b");
        // 120 CJK characters are 360 bytes of UTF-8, more than a Linux name holds.
        QTest::newRow("too many bytes") << repeated("漢", 118, ".png") << repeated("漢", 78, ".png");
        // The cut leaves dots at the front: they go, as they do before it.
        QTest::newRow("cut exposes a dot") << repeated("b", 119).prepend("a.") << repeated("b", 119);
        // "a.." plus 118 'b' is 121 units; the cut leaves "..bbb…", and both leading dots are
        // trimmed.
        QTest::newRow("cut exposes two dots") << repeated("b", 118).prepend("a..") << repeated("b", 118);
        // 9 NULs + "a   " + 117 'b' is 130 units. Dropping the first 10 removes the NULs and the
        // 'a', so the three blanks lead and are trimmed. No '_' appears.
        QTest::newRow("cut exposes blanks")
            << QString(QString(9, QChar(0)) + "a   " + repeated("b", 117)) << repeated("b", 117);
        // "a . " + 117 'b' is 121 units; the cut leaves " . " in front, and the mix of blanks and
        // dots is trimmed as a whole.
        QTest::newRow("cut exposes blanks and dots")
            << QString("a . " + repeated("b", 117)) << repeated("b", 117);
        // Each 漢 is 3 UTF-8 bytes, so the input is 3 + 1 + 234 + 4 = 242 bytes. Removing the front
        // 漢 leaves a leading blank, which is trimmed too.
        QTest::newRow("byte cut exposes a blank")
            << QString("漢 " + repeated("漢", 78, ".png")) << repeated("漢", 78, ".png");
        // Same byte count as above, with a dot left in front after the cut instead of a blank.
        QTest::newRow("byte cut exposes a dot")
            << QString("漢." + repeated("漢", 78, ".png")) << repeated("漢", 78, ".png");
        // Halves of surrogate pairs without their other half are no text.
        QTest::newRow("lone low surrogate before dots") << QString(half(0xDC00) + "..") << "_..";
        // A high surrogate with nothing after it becomes '_' at the end, after the extension.
        QTest::newRow("lone high surrogate at the end") << QString("a.png" + half(0xD83D)) << "a.png_";
        // Ten underscores: one for the surrogate, seven for the reserved characters, one for NUL
        // and one for \x01. The surrogate's replacement sits next to them as an ordinary '_'.
        QTest::newRow("lone surrogate keeps the replacement")
            << QString("a" + half(0xDC00) + "<>:\"|?*" + QChar(0) + "\x01.png") << "a__________.png";
        // The lone half sits in a component the path step discards. Only ".hidden" remains, and
        // its dot is trimmed.
        QTest::newRow("lone surrogate with a path") << QString(half(0xD800) + "/../x/.hidden") << "hidden";
    }
    // The second comparison checks that every expected output is already a fixed point of
    // safeFileName.
    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(tamsu::safeFileName(name), safe);
        // A safe name is its own safe form: applying it twice changes nothing.
        QCOMPARE(tamsu::safeFileName(safe), safe);
    }

    // Rows show the pattern "base (n).ext": the counter goes before the last dot, and a name whose
    // only dot is in first place is treated as having no extension.
    void uniqueFile_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "report.pdf"
                              << "report.pdf";
        QTest::newRow("taken") << QStringList{"report.pdf"} << "report.pdf"
                               << "report (1).pdf";
        QTest::newRow("taken twice") << QStringList{"report.pdf", "report (1).pdf"} << "report.pdf"
                                     << "report (2).pdf";
        // Numbers are tried upward from 1, so a free lower number is taken even if a higher one
        // exists.
        QTest::newRow("gap is reused") << QStringList{"report.pdf", "report (2).pdf"} << "report.pdf"
                                       << "report (1).pdf";
        QTest::newRow("last dot splits") << QStringList{"a.tar.gz"} << "a.tar.gz"
                                         << "a.tar (1).gz";
        QTest::newRow("no dot") << QStringList{"notes"} << "notes"
                                << "notes (1)";
        // The trailing dot stays after the counter, matching fileExtension's empty extension.
        QTest::newRow("trailing dot") << QStringList{"notes."} << "notes."
                                      << "notes (1).";
        QTest::newRow("leading dot") << QStringList{".profile"} << ".profile"
                                     << ".profile (1)";
    }
    void uniqueFile()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Each row gets its own empty directory, so the entries seen are exactly those in
        // existing.
        QTemporaryDir dir;
        for (const QString &file : existing)
            touch(dir.filePath(file));
        QCOMPARE(tamsu::uniqueFile(dir.path(), name), dir.filePath(expected));
        // Only tested, never created.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), existing.size());
    }

    void uniqueFileSeesFoldersAsFree()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("x.png"));
        // A directory with the wanted name does not make uniqueFile move on to "x (1).png".
        QCOMPARE(tamsu::uniqueFile(dir.path(), "x.png"), dir.filePath("x.png"));
    }

    void createUniqueFileMakesMissingFolders()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("a/b/c");
        // The name's "../" part is dropped, so the file lands in c itself; the missing folders
        // a/b/c are created first.
        const CreatedFile created = QCoro::waitFor(createUniqueFile(folder, "../photo.png"));
        QVERIFY(created.ok());
        QCOMPARE(created.path, folder + "/photo.png");
        QVERIFY(QFileInfo(created.path).isFile());
        // The file is created empty; size 0 shows nothing was written into it.
        QCOMPARE(QFileInfo(created.path).size(), 0);
    }

    void createUniqueFileTakesNextFreeName()
    {
        QTemporaryDir dir;
        touch(dir.filePath("download.png"));
        // Each call actually creates its file, so the second call sees "download (1).png" taken
        // and moves to (2).
        const CreatedFile first = QCoro::waitFor(createUniqueFile(dir.path(), "download.png"));
        const CreatedFile second = QCoro::waitFor(createUniqueFile(dir.path(), "download.png"));
        QCOMPARE(first.path, dir.filePath("download (1).png"));
        QCOMPARE(second.path, dir.filePath("download (2).png"));
        QCOMPARE(contentOf(dir.filePath("download.png")), QByteArray("keep"));
    }

    void createUniqueFileGivesUpAfterItsAttempts()
    {
        // A folder under the wanted name looks free to uniqueFile, so every exclusive
        // create fails and the attempts run out.
        QTemporaryDir dir;
        // uniqueFile keeps returning x.png here, so each exclusive create hits the folder and
        // fails.
        QVERIFY(QDir(dir.path()).mkdir("x.png"));
        const CreatedFile created = QCoro::waitFor(createUniqueFile(dir.path(), "x.png"));
        QVERIFY(!created.ok());
        // On failure the error carries a message and the wanted path; text() joins them as
        // "message, path = 'path'".
        QCOMPARE(created.error->message, QStringLiteral("Could not create a unique file"));
        QCOMPARE(created.error->path, dir.filePath("x.png"));
        QCOMPARE(created.error->text(),
                 "Could not create a unique file, path = '" + dir.filePath("x.png") + "'");
        // The blocking folder is neither removed nor replaced.
        QVERIFY(QFileInfo(dir.filePath("x.png")).isDir());
    }

    void createUniqueFileReportsAFolderItCannotMake()
    {
        QTemporaryDir dir;
        touch(dir.filePath("plain"));
        // "plain" is a regular file, so "plain/sub" cannot be made. The error names the folder
        // rather than a file path, and the file is not touched.
        const CreatedFile created = QCoro::waitFor(createUniqueFile(dir.filePath("plain/sub"), "a.png"));
        QVERIFY(!created.ok());
        QCOMPARE(created.error->path, dir.filePath("plain/sub"));
        QCOMPARE(contentOf(dir.filePath("plain")), QByteArray("keep"));
    }

    void createUniqueFileNeverWritesThroughALink()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("target"));
        // A link to a file elsewhere counts as taken.
        touch(dir.filePath("outside.txt"));
        // QFile::link makes a symbolic link on POSIX systems; target/a.txt points at outside.txt.
        QVERIFY(QFile::link(dir.filePath("outside.txt"), dir.filePath("target/a.txt")));
        const CreatedFile created = QCoro::waitFor(createUniqueFile(dir.filePath("target"), "a.txt"));
        QVERIFY(created.ok());
        QCOMPARE(created.path, dir.filePath("target/a (1).txt"));
        QCOMPARE(contentOf(dir.filePath("outside.txt")), QByteArray("keep"));

        // A dangling link looks free, but the exclusive create does not follow it: nothing
        // appears where it points.
        QVERIFY(QFile::link(dir.filePath("planted.txt"), dir.filePath("target/b.txt")));
        // The name looks free because its link target is missing. The exclusive create fails and
        // no attempt count rescues it, so the call reports an error.
        const CreatedFile refused = QCoro::waitFor(createUniqueFile(dir.filePath("target"), "b.txt"));
        QVERIFY(!refused.ok());
        QVERIFY(!QFileInfo::exists(dir.filePath("planted.txt")));
    }

    // Each name tries to escape the Downloads folder or to clash with victim.txt or file there.
    // Both names already exist, so clean results get " (1)".
    void hostileNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("posix climb") << "../../victim.txt"
                                     << "victim (1).txt";
        QTest::newRow("windows climb") << "..\\..\\victim.txt"
                                       << "victim (1).txt";
        QTest::newRow("mixed climb") << "..\\../..//victim.txt"
                                     << "victim (1).txt";
        QTest::newRow("absolute") << "/etc/victim.txt"
                                  << "victim (1).txt";
        QTest::newRow("drive letter") << "C:\\victim.txt"
                                      << "victim (1).txt";
        QTest::newRow("dot dot") << ".."
                                 << "file (1)";
        QTest::newRow("dot") << "."
                             << "file (1)";
        QTest::newRow("dots only") << "........"
                                   << "file (1)";
        QTest::newRow("separator only") << "/"
                                        << "file (1)";
        // \x01, \x1f, \r and \n each become one '_', giving four underscores.
        QTest::newRow("control characters") << QStringLiteral("a\x01\x1f\r\n.txt") << "a____.txt";
        QTest::newRow("10000 characters") << repeated("n", 10000) << repeated("n", 120);
        // 3333 copies of "../" are 9999 units before the real name; only the last component
        // matters, not the length cap.
        QTest::newRow("10000 separators") << repeated("../", 3333, "victim.txt") << "victim (1).txt";
        // The replacement '_' makes the name "_..", which is no longer all dots and needs no
        // counter.
        QTest::newRow("lone surrogate before dot dot") << QString(half(0xDC00) + "..") << "_..";
        QTest::newRow("lone surrogate with NUL")
            << QString(half(0xDC00) + "victim" + QChar(0) + ".txt") << "_victim_.txt";
    }
    void hostileNamesStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir root;
        // Three levels, each seeded, so an escape by one or two ".." steps would create a
        // detectable extra entry.
        const QString target = root.filePath("one/two/Downloads");
        QVERIFY(QDir().mkpath(target));
        touch(root.filePath("victim.txt"), "outside");
        touch(root.filePath("one/victim.txt"), "outside");
        touch(target + "/victim.txt");
        touch(target + "/file");

        const CreatedFile created = QCoro::waitFor(createUniqueFile(target, name));
        QVERIFY(created.ok());
        QCOMPARE(QFileInfo(created.path).absolutePath(), QFileInfo(target).absoluteFilePath());
        QCOMPARE(QFileInfo(created.path).fileName(), expected);
        QCOMPARE(contentOf(target + "/victim.txt"), QByteArray("keep"));
        QCOMPARE(contentOf(target + "/file"), QByteArray("keep"));
        QCOMPARE(contentOf(root.filePath("victim.txt")), QByteArray("outside"));
        QCOMPARE(contentOf(root.filePath("one/victim.txt")), QByteArray("outside"));
        // Downloads holds victim.txt, file and the new file. Root holds victim.txt and "one".
        // "one" holds victim.txt and "two". Any other count means something was created outside.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 2);
        QCOMPARE(QDir(root.filePath("one"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .size(),
                 2);
    }

    void isImageName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("png") << "a.png" << true;
        QTest::newRow("JPG") << "a.JPG" << true;
        QTest::newRow("jpeg") << "a.jpeg" << true;
        QTest::newRow("webp") << "a.webp" << true;
        QTest::newRow("gif") << "a.gif" << true;
        // Only png, jpg, jpeg, webp and gif count here.
        QTest::newRow("bmp is no image here") << "a.bmp" << false;
        // fileExtension gives ".png" no extension, so it is not an image.
        QTest::newRow("hidden png") << ".png" << false;
        QTest::newRow("no extension") << "png" << false;
    }
    void isImageName()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QCOMPARE(tamsu::isImageName(name), image);
    }

    void extensionForImageMime_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("extension");
        // Matching ignores case; every non-matching type, even other images such as svg, falls
        // back to ".jpg".
        QTest::newRow("upper-case png") << "IMAGE/PNG"
                                        << ".png";
        QTest::newRow("webp") << "image/webp"
                              << ".webp";
        QTest::newRow("gif") << "image/gif"
                             << ".gif";
        QTest::newRow("jpeg") << "image/jpeg"
                              << ".jpg";
        QTest::newRow("svg") << "image/svg+xml"
                             << ".jpg";
        QTest::newRow("no image") << "application/pdf"
                                  << ".jpg";
        // png is checked before webp, so a type naming both yields ".png".
        QTest::newRow("first match wins") << "image/png+webp"
                                          << ".png";
    }
    void extensionForImageMime()
    {
        QFETCH(QString, mime);
        QFETCH(QString, extension);
        QCOMPARE(tamsu::extensionForImageMime(mime), extension);
    }

    void mimeFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("png") << "a.png"
                             << "image/png";
        QTest::newRow("jpg") << "a.jpg"
                             << "image/jpeg";
        QTest::newRow("JPEG") << "a.JPEG"
                              << "image/jpeg";
        QTest::newRow("webp") << "a.webp"
                              << "image/webp";
        QTest::newRow("gif") << "a.gif"
                             << "image/gif";
        QTest::newRow("bmp") << "a.bmp"
                             << "image/bmp";
        QTest::newRow("heic") << "a.heic"
                              << "image/heic";
        QTest::newRow("mp4") << "a.mp4"
                             << "video/mp4";
        QTest::newRow("MOV") << "CLIP.MOV"
                             << "video/quicktime";
        QTest::newRow("pdf") << "a.pdf"
                             << "application/pdf";
        // Unknown or missing extensions map to the generic binary type.
        QTest::newRow("unknown") << "a.txt"
                                 << "application/octet-stream";
        QTest::newRow("no dot") << "README"
                                << "application/octet-stream";
    }
    void mimeFromName()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(tamsu::mimeFromName(name), mime);
    }

    void humanSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        // Kilobytes are whole numbers rounded down: 1536 gives 1 and 1048575 gives 1023, never
        // "1024 KB".
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1536") << qint64(1536) << "1 KB";
        QTest::newRow("1048575") << qint64(1048575) << "1023 KB";
        // From one mebibyte on, values have one decimal, rounded to nearest: 1310720 / 1048576 =
        // 1.25 becomes 1.3.
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("halfway goes up") << qint64(1310720) << "1.3 MB";
        QTest::newRow("1.5 MB") << qint64(1572864) << "1.5 MB";
        // 1153433 / 1048576 ≈ 1.0999990, which rounds to 1.1.
        QTest::newRow("just below a tenth") << qint64(1153433) << "1.1 MB";
        // 9.999999 rounds to 10.0, and the unit stays MB.
        QTest::newRow("rounds up into the next whole") << qint64(10 * 1048576 - 1) << "10.0 MB";
        // No unit above MB: 5 GiB prints as 5120.0 MB.
        QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024 << "5120.0 MB";
    }
    void humanSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(tamsu::humanSize(bytes), text);
    }
};

// Runs the tests with a QCoreApplication and no GUI. It provides the event loop that
// QCoro::waitFor uses to finish createUniqueFile.
QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_file_names.moc"
