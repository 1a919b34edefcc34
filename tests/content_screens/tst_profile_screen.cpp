/*
 * Drives the profile screen with Qt Test against a fake backend reached over HTTP, checking what a
 * load puts into the form, what a save sends, how a photo is picked or removed, and how the layout
 * switches with the width. Each test builds a fresh ContentFixture and opens the screen, usually
 * through openLoaded so the first load has finished. It then types with retype and clicks the save
 * button. The fake backend records every request, so sentParts can split the last multipart POST
 * into named parts, and misbehave makes the profile endpoint answer with a chosen JSON, status or
 * raw body. FilePicker and PageStack take queued answers for the next file dialog and sheet, and
 * cleanup empties the picker queue after every test.
 */
#include "content_fixture.h"
#include "screens/account_drawer/account_drawer.h"
#include "screens/profile/my_profile_screen.h"
#include "support/task_capture.h"
#include "ui/app_colors.h"
#include "ui/file_picker.h"
#include "ui/snack_bar.h"
#include "widgets/content_widgets.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

// Registers Json with the meta-type system so that addColumn<Json> and QFETCH can carry whole
// backend replies as data rows.
Q_DECLARE_METATYPE(tamsu::Json)

namespace {

// The load and the save both go to this path, which is why sentParts checks the method before
// reading a request.
const QString kProfile = QStringLiteral("/auth/profile");

// Waits up to five seconds for the controller to leave its loading state. A null return lets each
// caller fail cleanly with QVERIFY instead of going on with a screen that never finished loading.
MyProfileScreen *openLoaded(ContentFixture &f)
{
    auto *screen = f.open(new MyProfileScreen);
    const bool loaded = QTest::qWaitFor([screen] { return !screen->controller().loading(); }, 5000);
    return loaded ? screen : nullptr;
}

// Replaces the field's whole text through real key events, so the screen reacts as it would to a
// user; for example, the avatar initial follows the text. Select-all followed by one Backspace
// empties the field even when it already held text.
void retype(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// An empty string means no snack bar is showing, so tests compare against "" to assert that
// nothing was reported.
QString snackText(const ContentFixture &f)
{
    return f.stack->snackBars()->isShowing() ? f.stack->snackBars()->current().text : QString();
}

// The parts of the last multipart save, by name (file parts by name with a trailing "@").
QMap<QString, QByteArray> sentParts(const ContentFixture &f)
{
    QMap<QString, QByteArray> parts;
    const auto request = f.api.backend.lastRequestTo(kProfile);
    // Returns no parts when nothing has been posted yet, for example when only the load has
    // reached the endpoint.
    if (!request || request->method != "POST")
        return parts;
    const QByteArray contentType = request->header("Content-Type");
    // The delimiter is the value after boundary= in Content-Type, with quotes dropped and two
    // dashes in front. For example, boundary="xyz" gives --xyz; the 9 skips the length of
    // boundary=.
    const QByteArray boundary =
        "--" + contentType.mid(contentType.indexOf("boundary=") + 9).replace("\"", "");
    // Collects the text between each pair of consecutive delimiters. The closing delimiter has no
    // successor, so the loop stops there and whatever follows it is dropped.
    const QList<QByteArray> pieces = [&] {
        QList<QByteArray> list;
        qsizetype at = request->body.indexOf(boundary);
        while (at >= 0) {
            const qsizetype next = request->body.indexOf(boundary, at + boundary.size());
            if (next < 0)
                break;
            list << request->body.mid(at + boundary.size(), next - at - boundary.size());
            at = next;
        }
        return list;
    }();
    for (const QByteArray &piece : pieces) {
        const qsizetype split = piece.indexOf("\r\n\r\n");
        const QByteArray head = piece.left(split);
        // The part's body starts after the blank line that ends its headers. chop(2) removes the
        // CRLF that comes before the next delimiter.
        QByteArray body = piece.mid(split + 4);
        body.chop(2);
        // The part name lies between name=" and the next quote; the 6 skips the length of name=".
        const qsizetype nameAt = head.indexOf("name=\"") + 6;
        const QString name = QString::fromUtf8(head.mid(nameAt, head.indexOf('"', nameAt) - nameAt));
        // Because the map is keyed by name, a name that repeats keeps only its last body.
        parts.insert(head.contains("filename=") ? name + QLatin1Char('@') : name, body);
    }
    return parts;
}

// Writes a solid-colour PNG of the requested size and returns its path for the picker queue. The
// file exists only as long as dir, so callers keep dir alive until the pick has run.
QString writePhoto(const QTemporaryDir &dir, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    const QString path = dir.filePath(QStringLiteral("pick.png"));
    image.save(path);
    return path;
}

} // namespace

// The profile screen against the fake backend over HTTP: the load, the save with its
// validation and multipart parts, the photo sheet and picker, and the two layouts.
class TestProfileScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function. Emptying the picker queue stops files a test never used from
    // feeding a pick in a later test.
    void cleanup() { FilePicker::clearNextFiles(); }

    // The fields and the profile state after a load.
    void loadFillsTheForm()
    {
        ContentFixture f;
        auto *screen = f.open(new MyProfileScreen);
        // Checked right after opening and before waiting for the load, so this pins the page the
        // stack shows while the load is in progress.
        QVERIFY(screen->findChild<QStackedWidget *>()->currentIndex() == 0);
        QTRY_VERIFY(!screen->controller().loading());
        QCOMPARE(screen->firstNameField()->text(), QStringLiteral("Asha"));
        QCOMPARE(screen->lastNameField()->text(), QStringLiteral("Rao"));
        QCOMPARE(screen->emailField()->text(), QStringLiteral("asha@example.in"));
        QCOMPARE(screen->mobileField()->text(), QStringLiteral("9876543210"));
        // The avatar takes its initial from the loaded first name.
        QCOMPARE(screen->avatar()->initial(), QStringLiteral("A"));
        // The load also publishes the user into the fixture's shared profile state, not only into
        // the form.
        QCOMPARE(f.profile.value()->firstName(), std::optional<QString>(QStringLiteral("Asha")));
        QCOMPARE(f.profile.value()->email(), std::optional<QString>(QStringLiteral("asha@example.in")));
    }

    // Each row gives the whole reply and HTTP status for the load, then the expected snack text
    // (empty for none) and the expected first name, email and mobile fields. An empty or absent
    // email or mobile shows an em dash, while an absent first name leaves its field empty.
    void loadFailuresAndOddValues_data()
    {
        QTest::addColumn<Json>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("mobile");
        // A refused load shows the server's message when it has one.
        QTest::newRow("refused with message")
            << Json{{"success", false}, {"message", "Token expired"}} << 401 << "Token expired"
            << ""
            << "—"
            << "—";
        // Without a message key the snack uses one fallback text; an empty message is expected to
        // give a different fallback.
        QTest::newRow("refused without message")
            << Json{{"success", false}} << 500 << "Failed to load profile"
            << ""
            << "—"
            << "—";
        QTest::newRow("refused with an empty message")
            << Json{{"success", false}, {"message", ""}} << 500 << "Could not load profile"
            << ""
            << "—"
            << "—";
        // A successful reply with an empty email and no mobile shows the dashes and raises no
        // snack.
        QTest::newRow("empty and missing values")
            << Json{{"success", true}, {"data", {{"user", {{"first_name", "Ada"}, {"email", ""}}}}}} << 200
            << ""
            << "Ada"
            << "—"
            << "—";
        // A numeric mobile is shown as its decimal text.
        QTest::newRow("number mobile")
            << Json{{"success", true}, {"data", {{"user", {{"mobile", 98765}}}}}} << 200 << ""
            << ""
            << "—"
            << "98765";
        // A user value that is not an object counts as an empty user rather than an error: there
        // is no snack, and every field is left blank or shows a dash.
        QTest::newRow("user not an object")
            << Json{{"success", true}, {"data", {{"user", "asha"}}}} << 200 << ""
            << ""
            << "—"
            << "—";
    }

    void loadFailuresAndOddValues()
    {
        QFETCH(Json, reply);
        QFETCH(int, status);
        QFETCH(QString, snack);
        QFETCH(QString, first);
        QFETCH(QString, email);
        QFETCH(QString, mobile);
        ContentFixture f;
        // The misbehaviour is set before the screen opens, so the very first load gets the chosen
        // reply.
        f.api.backend.misbehave(kProfile, Misbehaviour::withJson(reply, status));
        MyProfileScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QCOMPARE(snackText(f), snack);
        // A failure snack uses the danger colour.
        if (!snack.isEmpty())
            QCOMPARE(f.stack->snackBars()->current().background, AppColors::danger);
        QCOMPARE(screen->firstNameField()->text(), first);
        QCOMPARE(screen->emailField()->text(), email);
        QCOMPARE(screen->mobileField()->text(), mobile);
        // The save button stays visible after a failed or odd load.
        QVERIFY(screen->saveButton()->isVisible());
    }

    void loadOverABrokenConnection()
    {
        ContentFixture f;
        // A body that is not JSON must be reported with the Network error: prefix; the detail
        // after the prefix is not pinned.
        f.api.backend.misbehave(kProfile, Misbehaviour::withBody("<html>502</html>"));
        QVERIFY(openLoaded(f));
        QVERIFY2(snackText(f).startsWith(QLatin1String("Network error: ")), qPrintable(snackText(f)));
    }

    // Each row gives the typed names, the error expected under the first name (empty when the save
    // should go out), the values expected in the sent parts, and the avatar initial shown while
    // typing.
    void saveSendsTrimmedNames_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sentFirst");
        QTest::addColumn<QString>("sentLast");
        QTest::addColumn<QString>("initial");
        // A first name of spaces only fails validation, and the avatar falls back to U.
        QTest::newRow("blanks only") << "   "
                                     << "Rao"
                                     << "First name is required"
                                     << ""
                                     << ""
                                     << "U";
        // Both names are trimmed before sending, and the initial comes from the trimmed name in
        // upper case.
        QTest::newRow("trimmed") << "  ada  "
                                 << " Lovelace "
                                 << ""
                                 << "ada"
                                 << "Lovelace"
                                 << "A";
        // An empty last name is still sent as an empty part rather than left out.
        QTest::newRow("empty last name") << "Ravi"
                                         << ""
                                         << ""
                                         << "Ravi"
                                         << ""
                                         << "R";
    }

    void saveSendsTrimmedNames()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, error);
        QFETCH(QString, sentFirst);
        QFETCH(QString, sentLast);
        QFETCH(QString, initial);
        ContentFixture f;
        MyProfileScreen *screen = openLoaded(f);
        QVERIFY(screen);
        retype(screen->firstNameField(), first);
        retype(screen->lastNameField(), last);
        QCOMPARE(screen->avatar()->initial(), initial);
        // Clearing the requests after the load means any request to the endpoint seen afterwards
        // comes from the save.
        f.api.backend.clearRequests();
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        if (!error.isEmpty()) {
            QCOMPARE(screen->firstNameError()->text(), error);
            QVERIFY(screen->firstNameError()->isVisible());
            // A short fixed wait gives an asynchronous save time to appear before the test asserts
            // that none was sent.
            QTest::qWait(100);
            QVERIFY(f.api.backend.requestsTo(kProfile).isEmpty());
            return;
        }
        // QTRY waits for the request because the save completes asynchronously.
        QTRY_VERIFY(!f.api.backend.requestsTo(kProfile).isEmpty());
        const auto parts = sentParts(f);
        QCOMPARE(QString::fromUtf8(parts.value(QStringLiteral("first_name"))), sentFirst);
        QVERIFY(parts.contains(QStringLiteral("last_name")));
        QCOMPARE(QString::fromUtf8(parts.value(QStringLiteral("last_name"))), sentLast);
        // A save that touches no photo carries neither the removal flag nor a file part.
        QVERIFY(!parts.contains(QStringLiteral("remove_photo")));
        QVERIFY(!parts.contains(QStringLiteral("profile_photo@")));
    }

    // Opened the way the drawer opens it: a successful save closes it with true, says "Profile
    // updated" and leaves the saved user in the profile state.
    void successfulSaveClosesWithTrue()
    {
        ContentFixture f;
        // captureResult records what the drawer's open call yields. The outer optional becomes set
        // when the page closes, and the inner one holds the result.
        auto result = captureResult(AccountDrawer::openMyProfile(f.stack));
        auto *screen = f.current<MyProfileScreen>();
        QVERIFY(screen);
        QTRY_VERIFY(!screen->controller().loading());
        retype(screen->firstNameField(), QStringLiteral("Meera"));
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        // Checked right after the click, before any reply, so the button must show its loading
        // state while the save is in flight.
        QVERIFY(screen->saveButton()->isLoading());
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, std::optional<bool>(true));
        QCOMPARE(snackText(f), QStringLiteral("Profile updated"));
        // A success uses the theme's ordinary snack background, not the danger colour.
        QCOMPARE(f.stack->snackBars()->current().background, Theme::snackBarBackground);
        QCOMPARE(f.profile.value()->firstName(), std::optional<QString>(QStringLiteral("Meera")));
        // The profile name is expected to join the new first name with the unchanged last name.
        QCOMPARE(f.profile.value()->name(), std::optional<QString>(QStringLiteral("Meera Rao")));
        // The fake backend's stored user is checked too, proving the save reached it.
        QCOMPARE(f.api.backend.user(f.api.userId)->firstName, QStringLiteral("Meera"));
    }

    // A refused save keeps the page, the typed values and the chosen photo.
    void failedSaveKeepsEverything()
    {
        ContentFixture f;
        MyProfileScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QTemporaryDir dir;
        // Queues the file the picker will return and the gallery answer for the source sheet
        // before pickPhoto opens them.
        FilePicker::setNextFiles({writePhoto(dir, QSize(300, 300))});
        PageStack::setNextAnswer(QStringLiteral("gallery"));
        screen->pickPhoto();
        QTRY_VERIFY(screen->controller().pickedPhoto().has_value());
        retype(screen->firstNameField(), QStringLiteral("Kiran"));
        // The failure is installed only after the load and the pick, so only the save is refused.
        f.api.backend.misbehave(kProfile,
                                Misbehaviour::withJson({{"success", false}, {"message", "Try later"}}, 503));
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(f), QStringLiteral("Try later"));
        // After the refusal the screen must leave its saving state, re-enable the button, stay the
        // current page, and keep both the typed text and the picked photo.
        QVERIFY(!screen->controller().saving());
        QVERIFY(screen->saveButton()->isEnabled());
        QCOMPARE(f.current<MyProfileScreen>(), screen);
        QCOMPARE(screen->firstNameField()->text(), QStringLiteral("Kiran"));
        QVERIFY(screen->controller().pickedPhoto().has_value());
        QCOMPARE(screen->avatar()->shows(), ProfileAvatar::Shows::pickedPhoto);
    }

    // A chosen photo is uploaded scaled into 1024 x 1024; choosing it then "Remove current
    // photo" sends the removal without a file.
    void photoUploadAndRemoval_data()
    {
        QTest::addColumn<bool>("removeAfterPicking");
        QTest::newRow("upload") << false;
        QTest::newRow("remove after picking") << true;
    }

    void photoUploadAndRemoval()
    {
        QFETCH(bool, removeAfterPicking);
        ContentFixture f;
        MyProfileScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QCOMPARE(screen->avatar()->shows(), ProfileAvatar::Shows::initial);
        QTemporaryDir dir;
        // A wide 2:1 image is used so that the size check after the upload shows whether the
        // aspect ratio was kept.
        FilePicker::setNextFiles({writePhoto(dir, QSize(2400, 1200))});
        PageStack::setNextAnswer(QStringLiteral("gallery"));
        // The avatar's camera button opens the same source sheet as pickPhoto, and the queued
        // gallery answer takes the queued file.
        QTest::mouseClick(screen->avatar()->cameraButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->avatar()->shows(), ProfileAvatar::Shows::pickedPhoto);
        if (removeAfterPicking) {
            screen->pickPhoto();
            // This first lookup may come back null; the QTRY below repeats it until the sheet
            // exists.
            auto *sheet = f.stack->findChild<QWidget *>(QStringLiteral("photoSourceSheet"));
            QTRY_VERIFY((sheet = f.stack->findChild<QWidget *>(QStringLiteral("photoSourceSheet"))));
            auto *remove = sheet->findChild<ListRow *>(QStringLiteral("removePhoto"));
            QVERIFY(remove);
            QTRY_VERIFY(!f.stack->isAnimating());
            QTest::mouseClick(remove, Qt::LeftButton);
            // Removing after a pick both sets the removal flag and drops the picked photo, so the
            // avatar returns to the initial.
            QTRY_VERIFY(screen->controller().removePhoto());
            QCOMPARE(screen->avatar()->shows(), ProfileAvatar::Shows::initial);
        }
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(f.api.backend.lastRequestTo(kProfile) &&
                    f.api.backend.lastRequestTo(kProfile)->method == "POST");
        const auto parts = sentParts(f);
        QCOMPARE(parts.contains(QStringLiteral("remove_photo")), removeAfterPicking);
        QCOMPARE(parts.contains(QStringLiteral("profile_photo@")), !removeAfterPicking);
        if (!removeAfterPicking) {
            QImage sent;
            QVERIFY(sent.loadFromData(parts.value(QStringLiteral("profile_photo@"))));
            // Scaling 2400 x 1200 to fit 1024 x 1024 keeps the ratio: 2400 becomes 1024 and 1200
            // becomes 512.
            QCOMPARE(sent.size(), QSize(1024, 512));
        } else {
            // The removal flag is sent as the text 1.
            QCOMPARE(parts.value(QStringLiteral("remove_photo")), QByteArray("1"));
        }
    }

    // The sheet offers removal only when there is a photo to remove; the camera and a file that
    // is not an image end with the error snack and change nothing.
    void sheetAndPickerFailures()
    {
        ContentFixture f;
        MyProfileScreen *screen = openLoaded(f);
        QVERIFY(screen);
        screen->pickPhoto();
        QWidget *sheet = nullptr;
        QTRY_VERIFY((sheet = f.stack->findChild<QWidget *>(QStringLiteral("photoSourceSheet"))));
        QVERIFY(sheet->findChild<ListRow *>(QStringLiteral("takePhoto")));
        QVERIFY(sheet->findChild<ListRow *>(QStringLiteral("chooseFromGallery")));
        // A fresh profile offers no remove row, since nothing has been picked and the avatar shows
        // only the initial.
        QVERIFY(!sheet->findChild<ListRow *>(QStringLiteral("removePhoto")));
        QTRY_VERIFY(!f.stack->isAnimating());
        // Taking a photo is expected to end in the error snack without picking anything.
        QTest::mouseClick(sheet->findChild<ListRow *>(QStringLiteral("takePhoto")), Qt::LeftButton);
        QTRY_VERIFY(snackText(f).startsWith(QLatin1String("Could not open photo: ")));
        QCOMPARE(f.stack->snackBars()->current().background, AppColors::danger);
        QVERIFY(!screen->controller().pickedPhoto());

        QTemporaryDir dir;
        // The file has a .png name but text contents, so the failure must come from decoding
        // rather than from the extension.
        const QString notImage = dir.filePath(QStringLiteral("notes.png"));
        QFile file(notImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        file.close();
        // serial counts the snack bars shown. Waiting for it to grow keeps the camera snack, which
        // may still be visible, from satisfying the wait.
        const int before = f.stack->snackBars()->serial();
        FilePicker::setNextFiles({notImage});
        PageStack::setNextAnswer(QStringLiteral("gallery"));
        screen->pickPhoto();
        QTRY_VERIFY(f.stack->snackBars()->serial() > before);
        QCOMPARE(snackText(f), QStringLiteral("Could not open photo: the file is not an image"));
        QVERIFY(!screen->controller().pickedPhoto());

        // Cancelling the dialog changes nothing.
        FilePicker::setNextFiles({});
        PageStack::setNextAnswer(QStringLiteral("gallery"));
        screen->pickPhoto();
        // A fixed wait is used because a cancelled pick produces no snack or state change to wait
        // for.
        QTest::qWait(100);
        QVERIFY(!screen->controller().pickedPhoto());
        QCOMPARE(screen->avatar()->shows(), ProfileAvatar::Shows::initial);
    }

    // 899 and 900 straddle the breakpoint: at 900 pixels and above the wide layout shows a
    // separate photo card.
    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }

    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        // The fixture window starts at the row's width, so the first layout is already chosen by
        // it.
        ContentFixture f(QSize(width, 800));
        MyProfileScreen *screen = openLoaded(f);
        QVERIFY(screen);
        QCOMPARE(screen->isWide(), wide);
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("photoCard"))->isVisible(), wide);
        QVERIFY(screen->firstNameField()->isVisible());
        QVERIFY(screen->avatar()->isVisible());
        // Crossing 900 keeps what was typed.
        retype(screen->firstNameField(), QStringLiteral("Noor"));
        // Resizing to the other side of the breakpoint must switch the layout and keep the typed
        // text.
        f.window.resize(wide ? 899 : 900, 800);
        QTRY_COMPARE(screen->isWide(), !wide);
        QCOMPARE(screen->firstNameField()->text(), QStringLiteral("Noor"));
        QVERIFY(screen->firstNameField()->isVisible());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test.
// The moc include is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestProfileScreen)
#include "tst_profile_screen.moc"
