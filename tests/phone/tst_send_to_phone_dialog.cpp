// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "platform/url_opener.h"
#include "studio/app/studio_controller.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/phone/send_to_phone_session.h"
#include "studio/phone/tile_name.h"
#include "ui/file_picker.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/theme.h"
#include "utils/file_names.h"

#include "support/fake_clock.h"
#include "support/fake_folders.h"
#include "support/fake_relay.h"
#include "support/ink_contrast.h"
#include "support/scoped_env.h"
#include "support/shared_file_record.h"
#include "support/task_capture.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// PNG bytes of a solid color image, 600x300 by default, so a test has a real picture among its
// files.
QByteArray pngBytes(const QColor &color, const QSize &size = QSize(600, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The text of the QR code in an image, read by zbar.
QString decodeQr(const QImage &image)
{
    // zbarimg reads a file, so the image is saved to a temporary folder first. --raw prints only
    // the decoded text and -q quiets the rest. If zbarimg has not finished within 20 s, a marker
    // string comes back and fails the compare.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    image.save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("<zbarimg did not finish>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The first push button among the dialog's descendants whose text is exactly this, or null.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *found : dialog->findChildren<QPushButton *>())
        if (found->text() == text)
            return found;
    return nullptr;
}

// True if some visible label shows exactly this text; hidden labels do not count.
bool showsText(QWidget *dialog, const QString &text)
{
    for (QLabel *found : dialog->findChildren<QLabel *>())
        if (found->isVisible() && found->text() == text)
            return true;
    return false;
}

// Made before a dialog and so destroyed after it: waits for the dialog's phone link to close its
// connection and end, so that no wait of the link outlives the relay of the test.
struct LinkEnd {
    LinkEnd() = default;
    // Not copyable, so only one object waits on the link.
    LinkEnd(const LinkEnd &) = delete;
    LinkEnd &operator=(const LinkEnd &) = delete;
    // Polls for up to 10 s until the link's last owner lets go. A link that was never set counts
    // as expired at once.
    ~LinkEnd()
    {
        QTest::qWaitFor([this] { return link.expired(); }, 10000);
    }
    // A weak_ptr, so the waiting does not keep the link alive itself.
    std::weak_ptr<PcLink> link;
};

// Records URLs instead of opening them and reports success. Tests install it with
// UrlOpener::setInstance.
class RecordingOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// A studio in a window-sized page stack, with the relay and the folders of the test.
class Studio {
public:
    // Members are built in declaration order. relay comes first, so env can point TAMSU_RELAY at
    // its base, and clock comes before the controller that receives it. Destruction runs in
    // reverse, so the relay and the clock outlive the controller and the stack. The token callback
    // yields the given token, or nullopt when there is none.
    explicit Studio(const QSize &window, std::optional<QString> token = QStringLiteral("tok"))
        : env("TAMSU_RELAY", relay.base().toUtf8())
        , controller(
              QStringLiteral("https://gemini.google.com/app"),
              [token]() -> QCoro::Task<std::optional<QString>> { co_return token; }, clock)
    {
        // Downloads point at the empty temporary folder, so the dialog finds nothing downloaded.
        folders.downloadsFolder = dir.path();
        stack.resize(window);
        // The page the dialog opens from. The stack shows it at depth 1, and the dialog makes
        // depth 2.
        page = new QWidget;
        stack.push(page);
        stack.show();
    }
    // Closes the dialog if it is open and waits for its phone link to end, so that no wait of
    // the link outlives the relay and the clock.
    ~Studio()
    {
        // end is made first, so it is destroyed last, after popUntilFirst has closed the dialog.
        LinkEnd end;
        // Only a dialog on top of the stack has a link to wait for.
        if (auto *dialog = qobject_cast<SendToPhoneDialog *>(stack.currentRoute()->widget()))
            end.link = dialog->session().link();
        stack.popUntilFirst();
    }
    Studio(const Studio &) = delete;
    Studio &operator=(const Studio &) = delete;
    // Opens the dialog through the studio's road: the page images are collected for 1800 ms.
    SendToPhoneDialog *open()
    {
        done = test::captureDone(openSendToPhone(page, controller));
        // Waits until the controller is preparing, then moves the fake clock past the 1800 ms
        // collection, so the dialog opens without a real wait.
        if (!QTest::qWaitFor([&] { return controller.preparingSendToPhone(); }, 5000))
            return nullptr;
        clock.advance(1800ms);
        if (!QTest::qWaitFor([&] { return stack.depth() == 2; }, 10000))
            return nullptr;
        return qobject_cast<SendToPhoneDialog *>(stack.currentRoute()->widget());
    }

    test::FakeRelay relay;
    test::ScopedEnv env;
    test::FakeClock clock;
    QTemporaryDir dir;
    test::FakeFolders folders;
    StudioController controller;
    PageStack stack;
    QWidget *page = nullptr;
    // Set by open(). It turns true when the task of openSendToPhone finishes, which happens once
    // the dialog is closed.
    std::shared_ptr<bool> done;
};

} // namespace

// Tests of the send-to-phone dialog: its size and QR code, when a press opens it, tiles and the
// offers they send to a fake phone, tile names, Refresh, and files received from the phone.
class TestSendToPhoneDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Dialog size and QR side for each window. The dialog keeps a 12 px margin on each side:
    // 800x600 gives 776x576 and a height of 500 gives 476. A wider window caps it at 1040x680.
    void sizesAndQrCode_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<int>("qrSide");
        QTest::newRow("800 x 600") << QSize(800, 600) << QSize(776, 576) << 176;
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QSize(1040, 680) << 260;
        QTest::newRow("height 500") << QSize(1440, 500) << QSize(1040, 476) << 140;
    }
    void sizesAndQrCode()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, dialog);
        QFETCH(int, qrSide);
        QTemporaryDir diagnostics;
        // TAMSU_DIAG makes the dialog write its phone URL to phone-url.txt in that folder, which
        // is read back below.
        test::ScopedEnv diag("TAMSU_DIAG", diagnostics.path().toUtf8());
        Studio studio(window);
        SendToPhoneDialog *shown = studio.open();
        QVERIFY(shown);
        QCOMPARE(shown->size(), dialog);
        QCOMPARE(shown->qrCode()->size(), QSize(qrSide, qrSide));
        QCOMPARE(shown->qrCode()->accessibleName(), QStringLiteral("qr code"));
        QVERIFY(shown->geometry().left() >= 12 && shown->geometry().top() >= 12);

        // Nothing on the page and nothing downloaded: the empty text and a working QR code.
        QVERIFY(showsText(shown,
                          QStringLiteral("No images on this screen yet.\n\nOpen your results or the Gallery "
                                         "in TAMSU and click Refresh,\nor add files from this computer.")));
        QVERIFY(showsText(shown, QStringLiteral("Nothing selected to send")));
        QTRY_VERIFY(showsText(shown, QStringLiteral("Scan the QR code with your phone")));
        const QString url = shown->session().phoneUrl();
        // The page URL is the relay base, then /r/, then the room of the relay's first request.
        QCOMPARE(url, studio.relay.base() + QStringLiteral("/r/") + studio.relay.requests().first().room);
        // Decoding a grab of the dialog proves that the drawn code carries that very URL.
        QCOMPARE(decodeQr(shown->grab().toImage()), url);
        QFile written(diagnostics.filePath(QStringLiteral("phone-url.txt")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), url);
        QVERIFY(!studio.controller.preparingSendToPhone());
        QVERIFY(!*studio.done);

        // The close button closes it; the barrier does not.
        QTest::mouseClick(studio.stack.currentRoute()->root(), Qt::LeftButton, {}, QPoint(3, 3));
        // The click at (3,3) lands on the route's root outside the dialog, which starts at least
        // 12 px in. The dialog stays open and stays in the room.
        QTest::qWait(50);
        QCOMPARE(studio.stack.depth(), 2);
        // One member: the dialog's link, since no phone has joined.
        QCOMPARE(studio.relay.members(studio.relay.requests().first().room), 1);
        auto *close = shown->findChild<QToolButton *>();
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(*studio.done);
        // Closing leaves the room, so the member count drops to 0.
        QTRY_COMPARE(studio.relay.members(studio.relay.requests().first().room), 0);
    }

    // A null token and an empty one: in both cases a press shows nothing.
    void pressesThatShowNothing_data()
    {
        QTest::addColumn<QString>("token"); // null: none
        QTest::newRow("no token") << QString();
        QTest::newRow("empty token") << QStringLiteral("");
    }
    // Without a usable token, the press finishes at once. It never shows preparing and pushes no
    // dialog.
    void pressesThatShowNothing()
    {
        QFETCH(QString, token);
        Studio studio(QSize(1200, 800), token.isNull() ? std::nullopt : std::optional<QString>(token));
        auto done = test::captureDone(openSendToPhone(studio.page, studio.controller));
        QTRY_VERIFY(*done);
        QVERIFY(!studio.controller.preparingSendToPhone());
        QCOMPARE(studio.stack.depth(), 1);
    }

    // A second press while the first is still collecting images returns at once. It makes no
    // second dialog and no second relay request.
    void secondPressWhilePreparingDoesNothing()
    {
        Studio studio(QSize(1200, 800));
        auto first = test::captureDone(openSendToPhone(studio.page, studio.controller));
        QTRY_VERIFY(studio.controller.preparingSendToPhone());
        auto second = test::captureDone(openSendToPhone(studio.page, studio.controller));
        QVERIFY(*second);
        studio.clock.advance(1800ms);
        QTRY_COMPARE(studio.stack.depth(), 2);
        // The dialog reaches the relay a moment after it opens (longer on a slow build).
        QTRY_COMPARE(studio.relay.requests().size(), 1);
        // The extra real wait gives a late second open the chance to show itself.
        QTest::qWait(50);
        QCOMPARE(studio.stack.depth(), 2);
        QCOMPARE(studio.relay.requests().size(), 1);
    }

    // Three files: a real PNG, a file that claims image/png but holds junk bytes, and a movie. The
    // fake phone joins and receives one offer with all three. Each tile click toggles one file and
    // sends a new offer.
    void tilesSelectionAndOffers()
    {
        test::FakeRelay relay;
        test::ScopedEnv env("TAMSU_RELAY", relay.base().toUtf8());
        QTemporaryDir dir;
        const SharedFiles files{
            test::sharedFileRecord(QStringLiteral("red.png"), pngBytes(Qt::red), QStringLiteral("image/png")),
            test::sharedFileRecord(QStringLiteral("broken.png"), QByteArray(1536, 'x'),
                                   QStringLiteral("image/png")),
            test::sharedFileRecord(QStringLiteral("CLIP.MOV"), "movie", QStringLiteral("video/quicktime"))};
        // end is made before the dialog, so its wait runs after the dialog is destroyed.
        LinkEnd end;
        SendToPhoneDialog dialog(nullptr, QStringLiteral("tok"), files, dir.path());
        end.link = dialog.session().link();
        dialog.resize(1040, 680);
        dialog.show();
        QTRY_COMPARE(relay.requests().size(), 1);
        test::FakePhone inRoom(relay, relay.requests().first().room);
        inRoom.join();
        QTRY_COMPARE(inRoom.messagesOfType(QStringLiteral("offer")).size(), 1);
        QCOMPARE(inRoom.messagesOfType(QStringLiteral("offer")).first()["files"].size(), size_t(3));
        QTRY_VERIFY(showsText(&dialog, QStringLiteral("Phone connected")));

        const QList<QWidget *> tiles = dialog.tiles();
        QCOMPARE(tiles.size(), 3);
        QTRY_VERIFY(tiles[0]->property("picture").toBool());
        QTRY_VERIFY(tiles[1]->property("decoded").toBool());
        QVERIFY(!tiles[1]->property("picture").toBool()); // not a picture: the file face
        QVERIFY(!tiles[2]->property("picture").toBool());

        // A tile toggles its file.
        QTest::mouseClick(tiles[0], Qt::LeftButton);
        QTest::mouseClick(tiles[2], Qt::LeftButton);
        // Clicking the PNG and the movie deselects both, which leaves only broken.png; its 1536
        // bytes read as 1 KB. The two clicks give offers 2 and 3.
        QCOMPARE(dialog.session().summary(), QStringLiteral("1 file selected \u00b7 1 KB"));
        QVERIFY(showsText(&dialog, QStringLiteral("1 file selected \u00b7 1 KB")));
        QTRY_COMPARE(inRoom.messagesOfType(QStringLiteral("offer")).size(), 3);
        QCOMPARE(
            QString::fromStdString(
                inRoom.messagesOfType(QStringLiteral("offer")).last()["files"][0]["name"].get<std::string>()),
            QStringLiteral("broken.png"));

        // Clear then Select all: two offers, the first empty.
        QTest::mouseClick(button(&dialog, QStringLiteral("Clear")), Qt::LeftButton);
        QTest::mouseClick(button(&dialog, QStringLiteral("Select all")), Qt::LeftButton);
        // Clear gives the fourth offer, with no files; Select all gives the fifth, with all three.
        QTRY_COMPARE(inRoom.messagesOfType(QStringLiteral("offer")).size(), 5);
        QCOMPARE(inRoom.messagesOfType(QStringLiteral("offer"))[3]["files"].size(), size_t(0));
        QCOMPARE(inRoom.messagesOfType(QStringLiteral("offer"))[4]["files"].size(), size_t(3));
        // The summary adds up all three sizes: the PNG's bytes, 1536, and 5 for "movie".
        QVERIFY(showsText(&dialog, QStringLiteral("3 files selected \u00b7 ") +
                                       humanSize(files[0]->bytes.size() + 1536 + 5)));
    }

    // Names that fit, that wrap at spaces or hyphens, that have to be cut, and that hold a word
    // wider than a line.
    void tileNamesBreakBetweenWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("fits") << QStringLiteral("README");
        QTest::newRow("two lines") << QStringLiteral("price list for the autumn.pdf");
        QTest::newRow("cut after a whole word")
            << QStringLiteral("price list for the autumn catalogue shoot in the hills.pdf");
        QTest::newRow("hyphenated words") << QStringLiteral("summer-catalogue-look-twelve-final-version.png");
        QTest::newRow("one word wider than a line")
            << QStringLiteral("IMG_20240101_123456789_final_final_version_two.jpg");
        QTest::newRow("second-line word wider than a line")
            << QStringLiteral("summer ") + QString(60, QLatin1Char('x')) + QStringLiteral(".png");
    }
    // Checks tileNameLines by its rules rather than by exact text. There are one or two lines,
    // each at most 130 px wide in Theme::font(12), and a name that fits stays whole.
    void tileNamesBreakBetweenWords()
    {
        QFETCH(QString, name);
        const QFontMetrics metrics(Theme::font(12));
        const int width = 130;
        const QStringList lines = tileNameLines(name, metrics, width);
        QVERIFY(!lines.isEmpty() && lines.size() <= 2);
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        if (metrics.horizontalAdvance(name) <= width) {
            QCOMPARE(lines, QStringList{name});
            return;
        }
        const QString ellipsis = QStringLiteral("\u2026");
        // Lines break after a space or a hyphen. A first word that is too wide and has no hyphen
        // leaves no place to break.
        const bool noBreakInFirstWord = metrics.horizontalAdvance(name.section(u' ', 0, 0)) > width &&
                                        !name.section(u' ', 0, 0).contains(u'-');
        if (noBreakInFirstWord) {
            // Nowhere to break: one line, its end (the extension) kept.
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines[0].contains(ellipsis));
            // For these rows, right(4) is the extension with its dot, such as ".jpg".
            QVERIFY(lines[0].endsWith(name.right(4)));
            return;
        }
        QCOMPARE(lines.size(), 2);
        // The first line is a start of the name that ends where a word ends.
        QVERIFY(name.startsWith(lines[0]));
        // The first line must end where a word ends: either a space follows it, or it ends in a
        // hyphen.
        const QChar after = name.at(lines[0].size());
        const QChar last = lines[0].back();
        QVERIFY2(after == u' ' || last == u'-', qPrintable(lines[0]));
        // The second line starts with the next word, and is the rest or a cut one.
        const QString rest = name.mid(lines[0].size()).trimmed();
        if (lines[1] == rest)
            return;
        QVERIFY(lines[1].endsWith(ellipsis));
        const QString kept = lines[1].chopped(1);
        QVERIFY(rest.startsWith(kept));
        // If rest's first word is wider than a line, the cut may fall inside it; otherwise it also
        // falls at a space or after a hyphen.
        const bool wordTooWide = metrics.horizontalAdvance(rest.section(u' ', 0, 0)) > width;
        if (!wordTooWide) {
            const QChar next = rest.at(kept.size());
            QVERIFY2(next == u' ' || kept.back() == u'-', qPrintable(lines[1]));
        }
    }

    // A file's name reads on its tile, selected or not: at least 4.5:1 against the tile.
    void tileNameReads_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("selected") << true;
        QTest::newRow("not selected (dimmed)") << false;
    }
    // The grab covers the name area: from y 84, 40 px tall, 10 px in from each side. inkContrast
    // measures the ink against the tile background, and the result must reach 4.5.
    void tileNameReads()
    {
        QFETCH(bool, selected);
        test::FakeRelay relay;
        test::ScopedEnv env("TAMSU_RELAY", relay.base().toUtf8());
        QTemporaryDir dir;
        const SharedFiles files{
            test::sharedFileRecord(QStringLiteral("price list for the autumn catalogue.pdf"), "%PDF",
                                   QStringLiteral("application/pdf"))};
        // Set before the dialog is built, so the tile starts out selected or dimmed.
        files[0]->selected = selected;
        LinkEnd end;
        SendToPhoneDialog dialog(nullptr, QStringLiteral("tok"), files, dir.path());
        end.link = dialog.session().link();
        dialog.resize(1040, 680);
        dialog.show();
        QWidget *tile = dialog.tiles().first();
        QTRY_VERIFY(tile->isVisible());
        // The name's two lines, inside the border.
        const QImage name = tile->grab(QRect(10, 84, tile->width() - 20, 40)).toImage();
        const double contrast = test::inkContrast(name);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    // Adds two picked files. One has the same bytes as a shown file and is not added; the new one
    // is added selected and offered again. A cancelled pick adds nothing. Open folder creates the
    // receive folder and opens it without a new offer.
    void addFromComputerAndRefresh()
    {
        test::FakeRelay relay;
        test::ScopedEnv env("TAMSU_RELAY", relay.base().toUtf8());
        QTemporaryDir dir;
        const std::shared_ptr<SharedFile> known =
            test::sharedFileRecord(QStringLiteral("a.png"), "A", QStringLiteral("image/png"));
        LinkEnd end;
        // The receive folder "in" does not exist yet; Open folder creates it.
        SendToPhoneDialog dialog(nullptr, QStringLiteral("tok"), {known}, dir.filePath(QStringLiteral("in")));
        end.link = dialog.session().link();
        dialog.show();
        QTRY_COMPARE(relay.requests().size(), 1);
        test::FakePhone phone(relay, relay.requests().first().room);
        phone.join();
        QTRY_COMPARE(phone.messagesOfType(QStringLiteral("offer")).size(), 1);

        // Picked files: one new, one the same bytes as a shown file.
        QFile same(dir.filePath(QStringLiteral("same.png")));
        QVERIFY(same.open(QIODevice::WriteOnly));
        same.write("A");
        same.close();
        QFile fresh(dir.filePath(QStringLiteral("notes.pdf")));
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        fresh.write("pdf");
        fresh.close();
        // FilePicker returns these paths on its next use instead of showing a picker.
        FilePicker::setNextFiles({same.fileName(), fresh.fileName()});
        QTest::mouseClick(button(&dialog, QStringLiteral("Add from computer\u2026")), Qt::LeftButton);
        QTRY_COMPARE(dialog.session().files().size(), 2);
        QCOMPARE(dialog.session().files().last()->name, QStringLiteral("notes.pdf"));
        QVERIFY(dialog.session().files().last()->selected);
        QTRY_COMPARE(phone.messagesOfType(QStringLiteral("offer")).size(), 2);

        // A cancelled picker adds nothing.
        FilePicker::setNextFiles({});
        QTest::mouseClick(button(&dialog, QStringLiteral("Add from computer\u2026")), Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(dialog.session().files().size(), 2);

        // "Open folder" makes the receive folder and opens it.
        RecordingOpener opener;
        // Installed only around the click and then reset, so nothing later uses this local opener.
        UrlOpener::setInstance(&opener);
        QTest::mouseClick(button(&dialog, QStringLiteral("Open folder")), Qt::LeftButton);
        UrlOpener::setInstance(nullptr);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("in"))).isDir());
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("in")))});
        QCOMPARE(phone.messagesOfType(QStringLiteral("offer")).size(), 2);
    }

    void refreshAddsOnlyNewFiles()
    {
        test::FakeRelay relay;
        test::ScopedEnv env("TAMSU_RELAY", relay.base().toUtf8());
        QTemporaryDir dir;
        const std::shared_ptr<SharedFile> known =
            test::sharedFileRecord(QStringLiteral("a.png"), "A", QStringLiteral("image/png"));
        SharedFiles next{
            test::sharedFileRecord(QStringLiteral("again.png"), "A", QStringLiteral("image/png"))};
        auto release = std::make_shared<bool>(false);
        // The session gets its new files from this callback, which sleeps in 5 ms steps until
        // release is set. That keeps one Refresh running while the test presses again.
        SendToPhoneSession session({known}, dir.path(), QStringLiteral("tok"),
                                   [&next, release]() -> QCoro::Task<SharedFiles> {
                                       while (!*release) {
                                           auto pause = QCoro::sleepFor(5ms);
                                           co_await pause;
                                       }
                                       co_return next;
                                   });
        QTRY_COMPARE(relay.requests().size(), 1);
        test::FakePhone phone(relay, relay.requests().first().room);
        phone.join();
        QTRY_COMPARE(phone.messagesOfType(QStringLiteral("offer")).size(), 1);
        // The known file is deselected by hand. The refresh below then brings the same bytes under
        // another name, and the session neither adds them nor selects the file again.
        known->selected = false;

        auto first = test::captureDone(session.refresh());
        QVERIFY(session.refreshing());
        auto twice = test::captureDone(session.refresh());
        QVERIFY(*twice); // a Refresh is running: nothing
        *release = true;
        QTRY_VERIFY(*first);
        QVERIFY(!session.refreshing());
        QCOMPARE(session.files().size(), 1);
        QVERIFY(!known->selected);
        QTest::qWait(50);
        // No new offer: neither the hand deselect nor the duplicate sent one.
        QCOMPARE(phone.messagesOfType(QStringLiteral("offer")).size(), 1);

        // A truly new file is added and offered. The offer lists one file because the known one
        // stays deselected.
        next = {test::sharedFileRecord(QStringLiteral("new.png"), "N", QStringLiteral("image/png"))};
        auto second = test::captureDone(session.refresh());
        QTRY_VERIFY(*second);
        QCOMPARE(session.files().size(), 2);
        QCOMPARE(session.files().last()->name, QStringLiteral("new.png"));
        QTRY_COMPARE(phone.messagesOfType(QStringLiteral("offer")).size(), 2);
        QCOMPARE(phone.messagesOfType(QStringLiteral("offer")).last()["files"].size(), size_t(1));
    }

    // The dialog is shown as a route. The phone sends two whole files, then a third that stays
    // unfinished. Closing mid-transfer deletes only the unfinished file, and the link ends.
    void receivedFilesAndClosingMidTransfer()
    {
        test::FakeRelay relay;
        test::ScopedEnv env("TAMSU_RELAY", relay.base().toUtf8());
        QTemporaryDir dir;
        const QString inbox = dir.filePath(QStringLiteral("TAMSU Studio"));
        PageStack stack;
        stack.resize(1200, 800);
        stack.push(new QWidget);
        stack.show();
        auto *dialog = new SendToPhoneDialog(nullptr, QStringLiteral("tok"), {}, inbox);
        Route *route = stack.showDialog(dialog);
        const std::weak_ptr<PcLink> link = dialog->session().link();
        QTRY_COMPARE(relay.requests().size(), 1);
        test::FakePhone phone(relay, relay.requests().first().room);
        phone.join();
        // Two members: the dialog's link and the phone.
        QTRY_COMPARE(relay.members(relay.requests().first().room), 2);
        // The relay counts the phone once it has answered the upgrade; the phone's own socket
        // opens a moment later, and what it sends before then is dropped.
        QTRY_VERIFY(phone.isConnected());
        phone.put(QStringLiteral("1"), QStringLiteral("first.jpg"), "one");
        QTRY_COMPARE(phone.saved().size(), 1);
        phone.put(QStringLiteral("2"), QStringLiteral("second.jpg"), "two");
        QTRY_COMPARE(phone.saved().size(), 2);
        auto *list = dialog->findChild<QListWidget *>();
        QTRY_COMPARE(list->count(), 2);
        // The list shows the newest file first.
        QCOMPARE(list->item(0)->text(), QStringLiteral("second.jpg"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("first.jpg"));

        // The third upload goes in 262144-byte pieces and, as the checks below show, is left
        // unfinished: all its bytes reach the disk, yet closing the route deletes it.
        phone.put(QStringLiteral("3"), QStringLiteral("half.bin"), QByteArray(300000, 'h'), 262144, false);
        QTRY_VERIFY(QFileInfo::exists(inbox + QStringLiteral("/half.bin")));
        QTRY_COMPARE(QFileInfo(inbox + QStringLiteral("/half.bin")).size(), qint64(300000));
        route->close();
        // The unfinished file goes away, and the finished ones stay.
        QTRY_VERIFY(!QFileInfo::exists(inbox + QStringLiteral("/half.bin")));
        QCOMPARE(QDir(inbox).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("first.jpg"), QStringLiteral("second.jpg")}));
        // The link closes its connection with the relay and ends.
        QTRY_VERIFY(link.expired());
    }
};

// A full application main, since these tests create widgets.
QTEST_MAIN(TestSendToPhoneDialog)
#include "tst_send_to_phone_dialog.moc"
