/*
 * Tests the account-deletion screen, opened by a ContentFixture on a page stack over the fake
 * backend. The static validator is checked directly. The screen itself is driven by typing into
 * its confirm field and pressing its delete button. PageStack::setNextAnswer presets the answer to
 * the next confirmation dialog, so a test can go on without tapping it. Per-path misbehaviours set
 * on the backend beforehand shape the reply, and the requests recorded for kDelete show whether
 * anything was sent. The stored session is read through ApiService::getToken, run to completion
 * with QCoro::waitFor.
 */
#include "content_fixture.h"
#include "screens/account_deletion/delete_account_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "ui/alert_dialog.h"
#include "ui/app_colors.h"
#include "ui/snack_bar.h"
#include "widgets/content_widgets.h"

#include <QLabel>
#include <QLineEdit>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

namespace {

// The one path used both to set misbehaviours and to count or read the recorded requests.
const QString kDelete = QStringLiteral("/auth/delete-account");

// Pushes a fresh screen onto the fixture's stack and returns it typed, ready to be driven.
DeleteAccountScreen *openScreen(ContentFixture &f)
{
    return f.open(new DeleteAccountScreen);
}

// The field is cleared first, so a second call in one test does not append to earlier text. The
// single press runs validation and, only if that passes, the confirmation dialog.
void typeAndPress(DeleteAccountScreen *screen, const QString &text)
{
    screen->confirmField()->clear();
    QTest::keyClicks(screen->confirmField(), text);
    QTest::mouseClick(screen->deleteButton(), Qt::LeftButton);
}

} // namespace

// The account-deletion screen against the fake backend over HTTP: the typed word in every case
// form, the final confirmation, refusals and the landing on the sign-in screen.
class TestDeleteAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty expected message stands for "no error", because validation() maps an absent result
    // to an empty string. The rows show that letter case is ignored, surrounding blanks are not,
    // and empty input has its own message.
    void validation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("upper") << "DELETE"
                               << "";
        QTest::newRow("lower") << "delete"
                               << "";
        QTest::newRow("title") << "Delete"
                               << "";
        QTest::newRow("mixed") << "dElEtE"
                               << "";
        QTest::newRow("empty") << ""
                               << "Confirmation is required";
        QTest::newRow("trailing blank") << "DELETE "
                                        << "Please type DELETE to confirm";
        QTest::newRow("leading blank") << " DELETE"
                                       << "Please type DELETE to confirm";
        QTest::newRow("blank only") << " "
                                    << "Please type DELETE to confirm";
        QTest::newRow("other word") << "REMOVE"
                                    << "Please type DELETE to confirm";
        // A combining character after the word makes the text differ from DELETE, so the
        // case-insensitive match must not drop it.
        QTest::newRow("dotless i lookalike") << "DELETE\u0307"
                                             << "Please type DELETE to confirm";
    }

    void validation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // value_or(QString()) turns a passing result into an empty string, so one comparison
        // covers both passing and failing rows.
        QCOMPARE(DeleteAccountController::validateConfirmation(typed).value_or(QString()), message);
    }

    // Each case form is sent as "DELETE" once the dialog is confirmed; then every page gives way
    // to the sign-in screen under the green snack bar, and the session is gone.
    void confirmedDeletionLandsOnSignIn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("lower") << "delete";
        QTest::newRow("title") << "Delete";
        QTest::newRow("upper") << "DELETE";
    }

    void confirmedDeletionLandsOnSignIn()
    {
        QFETCH(QString, typed);
        ContentFixture f;
        DeleteAccountScreen *screen = openScreen(f);
        // Set before the press, because the dialog is asked during it; true stands for the
        // confirming action, with no tap needed.
        PageStack::setNextAnswer(true);
        typeAndPress(screen, typed);
        // Waits because the request goes out over HTTP and its answer comes back later.
        QTRY_VERIFY(f.current<SignInScreen>() != nullptr);
        // A depth of 1 shows every page was replaced by the sign-in screen, not just this page
        // popped.
        QCOMPARE(f.stack->depth(), 1);
        QVERIFY(!f.current<SignInScreen>()->startAtUsername());
        const auto request = f.api.backend.lastRequestTo(kDelete);
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("DELETE"));
        // Whatever case was typed, the request body carries the upper-case word.
        QCOMPARE(QString::fromStdString(request->json().value("confirmation", std::string())),
                 QStringLiteral("DELETE"));
        QVERIFY(f.stack->snackBars()->isShowing());
        QCOMPARE(f.stack->snackBars()->current().text, QStringLiteral("Account deleted successfully"));
        QCOMPARE(f.stack->snackBars()->current().background, AppColors::success);
        QCOMPARE(f.stack->snackBars()->current().duration, 3000ms);
        // No token left means the session was cleared after the successful reply.
        const auto token = QCoro::waitFor(ApiService::getToken());
        QVERIFY(!token.has_value());
    }

    void invalidTextOpensNoDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Confirmation is required";
        QTest::newRow("trailing blank") << "DELETE "
                                        << "Please type DELETE to confirm";
        QTest::newRow("leading blank") << " delete"
                                       << "Please type DELETE to confirm";
    }

    void invalidTextOpensNoDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ContentFixture f;
        DeleteAccountScreen *screen = openScreen(f);
        typeAndPress(screen, typed);
        QCOMPARE(screen->fieldError()->text(), message);
        QVERIFY(screen->fieldError()->isVisible());
        // After this, qWait(100) gives a stray asynchronous request time to arrive, so the empty
        // request list is not checked too early.
        QVERIFY(!f.stack->findChild<AlertDialog *>());
        QTest::qWait(100);
        QVERIFY(f.api.backend.requestsTo(kDelete).isEmpty());
    }

    // "Cancel" in the dialog sends nothing and keeps the field.
    void cancelledDialogSendsNothing()
    {
        ContentFixture f;
        DeleteAccountScreen *screen = openScreen(f);
        // false stands for Cancel in the dialog.
        PageStack::setNextAnswer(false);
        typeAndPress(screen, QStringLiteral("delete"));
        QTRY_VERIFY(!f.stack->findChild<AlertDialog *>());
        QTest::qWait(100);
        QVERIFY(f.api.backend.requestsTo(kDelete).isEmpty());
        // The typed text stays in the field, so a retry needs no retyping.
        QCOMPARE(screen->confirmField()->text(), QStringLiteral("delete"));
        QCOMPARE(f.current<DeleteAccountScreen>(), screen);
    }

    // The real dialog: a tap outside does not close it; its texts are the final confirmation.
    void dialogIsModal()
    {
        ContentFixture f(QSize(800, 900));
        DeleteAccountScreen *screen = openScreen(f);
        // No preset answer is given here, so the real dialog opens and must be answered by its own
        // buttons.
        typeAndPress(screen, QStringLiteral("DELETE"));
        AlertDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.stack->findChild<AlertDialog *>()));
        QCOMPARE(dialog->alert().title, QStringLiteral("Final Confirmation"));
        QVERIFY(dialog->alert().message.startsWith(QLatin1String("This action is IRREVERSIBLE.")));
        QCOMPARE(dialog->alert().actions.size(), 2);
        QCOMPARE(dialog->alert().actions.at(1).label, QStringLiteral("Delete Forever"));
        // Waits for the stack's animation to end, so the tap outside is tested against a settled
        // dialog.
        QTRY_VERIFY(!f.stack->isAnimating());
        QTest::mouseClick(f.stack, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(100);
        QVERIFY(f.stack->findChild<AlertDialog *>());
        // The first action, not "Delete Forever", closes the dialog without sending anything.
        QTest::mouseClick(dialog->actionButtons().at(0), Qt::LeftButton);
        QTRY_VERIFY(!f.stack->findChild<AlertDialog *>());
        QVERIFY(f.api.backend.requestsTo(kDelete).isEmpty());
    }

    void refusedDeletionShowsTheErrorBox_data()
    {
        // failure selects a branch of the switch in the test below.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused with message") << 0 << "Subscription still active";
        QTest::newRow("refused without message") << 1 << "Failed to delete account";
        // A 200 reply with an HTML body cannot be read as JSON, so only the message's fixed start
        // is compared (startsWith below).
        QTest::newRow("html reply") << 2 << "Network error: ";
        QTest::newRow("no token") << 3 << "No auth token found. Please login again.";
    }

    // The error box shows why, both buttons work again, the session stays, and the next
    // confirmed attempt clears the box.
    void refusedDeletionShowsTheErrorBox()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        ContentFixture f;
        switch (failure) {
        case 0:
            f.api.backend.misbehave(
                kDelete,
                Misbehaviour::withJson({{"success", false}, {"message", "Subscription still active"}}, 409));
            break;
        case 1:
            f.api.backend.misbehave(kDelete, Misbehaviour::withJson({{"success", false}}, 500));
            break;
        case 2:
            f.api.backend.misbehave(kDelete, Misbehaviour::withBody("<html>oops</html>", 200));
            break;
        case 3:
            // Clears every stored value, so no token exists when deletion runs.
            QCoro::waitFor(ApiService::clearAllData());
            break;
        }
        DeleteAccountScreen *screen = openScreen(f);
        PageStack::setNextAnswer(true);
        typeAndPress(screen, QStringLiteral("delete"));
        QTRY_VERIFY(screen->errorBox()->isVisible());
        QVERIFY(screen->errorBox()->text().startsWith(message));
        QVERIFY(screen->deleteButton()->isEnabled());
        QVERIFY(screen->cancelButton()->isEnabled());
        QVERIFY(!screen->deleteButton()->isLoading());
        QCOMPARE(f.current<DeleteAccountScreen>(), screen);
        // In case 3 the token was cleared on purpose, so the session check applies only to the
        // other failures.
        if (failure != 3)
            QVERIFY(QCoro::waitFor(ApiService::getToken()).has_value());

        // A second attempt clears the box once confirmed, while it runs.
        if (failure == 3)
            f.api.signIn();
        // The 400 ms delay keeps the request in flight long enough to see the busy state: box
        // hidden, both buttons disabled.
        f.api.backend.misbehave(kDelete, Misbehaviour::delayedBy(400ms));
        PageStack::setNextAnswer(true);
        // The field still holds "delete" from the first attempt, so only the button is pressed.
        QTest::mouseClick(screen->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(screen->controller().isDeleting());
        QVERIFY(!screen->errorBox()->isVisible());
        QVERIFY(!screen->deleteButton()->isEnabled());
        QVERIFY(!screen->cancelButton()->isEnabled());
    }

    // Cancel and the back button close the page without a request.
    void cancelAndBackClose_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("cancel") << "cancelButton";
        QTest::newRow("back") << "backButton";
    }

    void cancelAndBackClose()
    {
        QFETCH(QString, button);
        ContentFixture f;
        DeleteAccountScreen *screen = openScreen(f);
        // The row's string is the button's object name, found among the screen's children.
        QTest::mouseClick(screen->findChild<QAbstractButton *>(button), Qt::LeftButton);
        // Depth 1 means only the home page is left.
        QTRY_COMPARE(f.stack->depth(), 1);
        QVERIFY(f.api.backend.requestsTo(kDelete).isEmpty());
    }

    // Leaving while the answer is on its way: nothing is shown or opened.
    void answerAfterLeavingChangesNothing()
    {
        ContentFixture f;
        // The 300 ms delay leaves time to pop the page while the request is still on its way.
        f.api.backend.misbehave(kDelete, Misbehaviour::delayedBy(300ms));
        DeleteAccountScreen *screen = openScreen(f);
        PageStack::setNextAnswer(true);
        typeAndPress(screen, QStringLiteral("delete"));
        QTRY_VERIFY(screen->controller().isDeleting());
        f.stack->pop();
        QTRY_COMPARE(f.api.backend.requestsTo(kDelete).size(), 1);
        // Waiting 500 ms, past the 300 ms delay, lets the reply arrive; the checks show it caused
        // no navigation and no snack bar.
        QTest::qWait(500);
        QCOMPARE(f.stack->depth(), 1);
        QCOMPARE(f.stack->currentRoute()->widget(), f.home);
        QVERIFY(!f.stack->snackBars()->isShowing());
    }
};

QTEST_MAIN(TestDeleteAccount)
#include "tst_delete_account.moc"
