/*
 * Tests the sign-in screen through real key presses, mouse clicks and widget grabs, with a fake
 * backend, a hand-advanced clock and in-memory stores supplied by a ScreenFixture. Each test
 * builds its own fixture at a phone or desktop size. It then calls open or reachCodeStep to push a
 * SignInScreen at the number, code or username step. The type and typeCode helpers deliver keys,
 * and field, button and label look widgets up by object name. Checks then read widget state, the
 * controller's copies of the input, the snack bar, the requests the fake backend received and the
 * screen that ends up on the route stack.
 */
#include "screen_fixture.h"
#include "screens/home/home_screen.h"
#include "screens/sign_in/sign_in_controller.h"
#include "screens/sign_in/sign_in_screen.h"
#include "screens/sign_in/sign_in_steps.h"
#include "screens/sign_in/sign_in_widgets.h"
#include "screens/sign_in/splash_screen.h"
#include "ui/app_colors.h"
#include "ui/curves.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

namespace {
// Narrow size, below the 900-pixel width at which the layout splits.
const QSize kPhone(420, 860);
// Wide size, at or above 900, so the screen shows its split layout.
const QSize kDesktop(1440, 900);
} // namespace

// The sign-in screen driven by real key and mouse events, with the fake backend answering.
class TestSignInScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so each one starts with Qt's general UI effects switched
    // off.
    void init() { QApplication::setEffectEnabled(Qt::UI_General, false); }

    // The rows sit on both sides of the split threshold: 899 stays narrow, 900 splits, and the
    // phone width is far below it.
    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("split");
        QTest::newRow("899 wide") << 899 << false;
        QTest::newRow("900 wide") << 900 << true;
        QTest::newRow("phone") << 420 << false;
    }

    // Checks the starting layout, then resizes to the other side of 900 (899 to 900, 900 to 899,
    // phone to 900) and checks that the layout flips while the typed number survives.
    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, split);
        ScreenFixture f(QSize(width, 800));
        SignInScreen *screen = open(f, false);
        QCOMPARE(screen->isSplit(), split);
        // The brand panel shows only in the split layout, and the handle bar only in the narrow
        // one.
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("brandPanel"))->isVisible(), split);
        QCOMPARE(screen->findChild<HandleBar *>()->isVisible(), !split);
        // Crossing 900 switches the layout and keeps what was typed.
        type(field(screen, "mobileField"), QStringLiteral("98765"));
        f.window.resize(split ? 899 : 900, 800);
        // QTRY polls the event loop, because the layout can only switch once the resize has been
        // delivered.
        QTRY_COMPARE(screen->isSplit(), !split);
        QCOMPARE(field(screen, "mobileField")->text(), QStringLiteral("98765"));
        QVERIFY(field(screen, "mobileField")->isVisible());
    }

    void buttonGlowIsNotCutOff_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << kPhone;
        QTest::newRow("split") << kDesktop;
    }

    // The amber glow reaches beside and below the button onto the light page.
    void buttonGlowIsNotCutOff()
    {
        QFETCH(QSize, size);
        ScreenFixture f(size);
        SignInScreen *screen = open(f, false);
        // Waits for the entrance animation to end, so the grab shows the button at rest.
        QTRY_COMPARE(screen->entranceProgress(), 1.0);
        QAbstractButton *send = button(screen, "sendOtpButton");
        const QImage image = screen->grab().toImage();
        // This is the blue channel of the light page colour. The amber glow carries less blue, so
        // any sample clearly below it lies inside the glow.
        const int page = QColor::fromRgba(0xFFF9FAFB).blue();
        // The samples are taken 3 px left of the button, 2 px past its right edge and 18 px below
        // it. The two side samples sit 8 px above the bottom edge.
        const QColor beside = image.pixelColor(send->mapTo(screen, QPoint(-3, send->height() - 8)));
        const QColor after =
            image.pixelColor(send->mapTo(screen, QPoint(send->width() + 2, send->height() - 8)));
        const QColor below =
            image.pixelColor(send->mapTo(screen, QPoint(send->width() / 2, send->height() + 18)));
        // Each check needs at least 4 units less blue than the page, and it prints the sampled
        // colour when it fails.
        QVERIFY2(beside.blue() < page - 3, qPrintable(beside.name()));
        QVERIFY2(after.blue() < page - 3, qPrintable(after.name()));
        QVERIFY2(below.blue() < page - 3, qPrintable(below.name()));
    }

    // At the shake's widest swing the outer boxes still show whole.
    void shakenBoxesAreNotCutOff()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = reachCodeStep(f);
        CodeBoxRow *row = screen->findChild<SignInOtpStep *>()->boxes();
        // The shake's extremes lie on both sides, so the row is tried at +9 and at -9.
        for (const qreal offset : {9.0, -9.0}) {
            row->setOffset(offset);
            // The first box moves with the rounded offset, which shows that the offset really
            // shifts the boxes.
            QCOMPARE(row->box(0)->x(), row->x() + qRound(offset));
            for (const int index : {0, CodeBoxRow::kCount - 1}) {
                QLineEdit *box = row->box(index);
                // When a box's visible region matches its full rect, no ancestor clips it. Only
                // the first and last boxes can reach the edge.
                QCOMPARE(box->visibleRegion().boundingRect(), box->rect());
            }
        }
        // Setting the offset back to 0 must return the boxes to their resting place.
        row->setOffset(0);
        QCOMPARE(row->box(0)->x(), row->x());
    }

    // Split, the step view rises from 15 % of its own height below, not of the panel's.
    void splitEntranceRisesByTheStepHeight()
    {
        ScreenFixture f(kDesktop);
        SignInScreen *screen = open(f, false);
        QWidget *step = screen->findChild<QWidget *>(QStringLiteral("inputStep"));
        // A tall step makes 15 % a real distance: at 400 px the view starts 60 px low. Without it,
        // a mix-up with the panel height could pass unnoticed.
        QVERIFY(step->height() > 200);
        QScrollArea *view = screen->findChild<QScrollArea *>();
        // Played again, it starts at once from its lowest point, whatever the machine's speed.
        Q_EMIT screen->controller().entranceRequested();
        QCOMPARE(screen->entranceProgress(), 0.0);
        QCOMPARE(view->y(), qRound(0.15 * step->height()));
        // Each frame on the way up follows the curve, until it rests in place.
        QTRY_VERIFY(screen->entranceProgress() > 0);
        // The progress and the position are read back to back without running the event loop, so
        // both come from the same frame.
        const qreal t = screen->entranceProgress();
        // The part of the rise still to go is one minus the eased progress, and it scales the 15 %
        // offset.
        const qreal rest = 1 - curves::easeOutCubic().valueForProgress(t);
        QCOMPARE(view->y(), qRound(0.15 * step->height() * rest));
        QTRY_COMPARE(screen->entranceProgress(), 1.0);
        QCOMPARE(view->y(), 0);
    }

    void numberFieldTakesTenDigitsOnly()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = open(f, false);
        QLineEdit *mobile = field(screen, "mobileField");
        // Letters, dashes and spaces are dropped, and only the first ten digits are kept. The
        // twelve digits 987654321099 become 9876543210.
        type(mobile, QStringLiteral("98a7-6 54321099"));
        QCOMPARE(mobile->text(), QStringLiteral("9876543210"));
        // The controller keeps the same filtered text as the field.
        QCOMPARE(screen->controller().mobileText(), QStringLiteral("9876543210"));
    }

    void pastedTextKeepsItsDigits_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        // The rows cover a spaced number, a number with twelve digits and dashes (only the first
        // ten are kept), letters only (the field stays empty), and a code box that keeps just the
        // first digit of " 4 2".
        QTest::newRow("number as the hint writes it") << "mobileField"
                                                      << "98765 43210"
                                                      << "9876543210";
        QTest::newRow("number with dashes and more digits") << "mobileField"
                                                            << "98-765-43210-77"
                                                            << "9876543210";
        QTest::newRow("number of letters only") << "mobileField"
                                                << "abc"
                                                << "";
        QTest::newRow("code box takes the first digit") << "otpBox0"
                                                        << " 4 2"
                                                        << "4";
    }

    void pastedTextKeepsItsDigits()
    {
        QFETCH(QString, box);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        ScreenFixture f(kPhone);
        SignInScreen *screen = open(f, false);
        // The object name comes from the data column and goes through the char-pointer overload.
        // QVERIFY then catches a name that matches no field.
        QLineEdit *target = field(screen, box.toLatin1().constData());
        QVERIFY(target);
        // insert() puts the whole string in at once, unlike type(), which sends one key at a time.
        target->insert(pasted); // what a paste does
        QCOMPARE(target->text(), expected);
    }

    void shortNumberShowsTheErrorSnack()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = open(f, false);
        // Nine digits are one short, so pressing Return must be rejected on the device without any
        // request.
        type(field(screen, "mobileField"), QStringLiteral("987654321"));
        QTest::keyClick(field(screen, "mobileField"), Qt::Key_Return);
        QVERIFY(f.stack->snackBars()->isShowing());
        QCOMPARE(f.stack->snackBars()->current().text,
                 QStringLiteral("Please enter a valid 10-digit mobile number"));
        // Error snacks use a red background. The resend test checks that success snacks use the
        // ink colour instead.
        QCOMPARE(f.stack->snackBars()->current().background, QColor::fromRgba(0xFFEF5350));
        // Gives a wrongly sent request time to reach the fake backend before the check that none
        // arrived.
        QTest::qWait(30);
        QVERIFY(f.api.backend.requests().isEmpty());
    }

    void signInWithNumberAndCode()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = open(f, false);
        type(field(screen, "mobileField"), QStringLiteral("9876543210"));
        QTest::mouseClick(button(screen, "sendOtpButton"), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("otpStep"))->isVisible());
        // The request body is compared byte for byte against the exact JSON.
        QCOMPARE(f.api.backend.lastRequestTo(QStringLiteral("/auth/send-otp"))->body,
                 QByteArray("{\"mobile\":\"9876543210\"}"));
        QCOMPARE(label(screen, "resendCountdown")->text(), QStringLiteral("Resend in 30s"));

        // The first box has the focus; each digit moves it on, the sixth verifies.
        QTRY_COMPARE(QApplication::focusWidget(), field(screen, "otpBox0"));
        auto *verify = static_cast<VerifyButton *>(button(screen, "verifyButton"));
        // Keys go to whichever widget has the focus, so the digits reach their boxes only if each
        // digit moves the focus on.
        for (const QChar digit : QStringLiteral("12345")) {
            QTest::keyClicks(QApplication::focusWidget(), QString(digit));
        }
        QCOMPARE(QApplication::focusWidget(), field(screen, "otpBox5"));
        // With five of six digits filled, the verify button is neither ready nor enabled.
        QVERIFY(!verify->isReady());
        QVERIFY(!verify->isEnabled());
        // The sixth digit starts verification by itself, without a tap on the verify button.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6"));
        QTRY_VERIFY(f.current<HomeScreen>());
        QCOMPARE(f.current<HomeScreen>()->name(), QStringLiteral("Asha Rao"));
        // The home screen arrives with a 400 ms transition. A depth of 1 shows that it replaced
        // the sign-in screen rather than being stacked on top of it.
        QCOMPARE(f.stack->currentRoute()->transition().duration, 400ms);
        QCOMPARE(f.stack->depth(), 1);
        QCOMPARE(f.api.stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Asha Rao\",\"email\":\"asha@example.in\"}"));
    }

    void verifyingShowsSpinnersAndKeepsChangeNumber()
    {
        ScreenFixture f(kDesktop);
        SignInScreen *screen = reachCodeStep(f);
        // Holding the login reply for 300 ms keeps the in-flight state on screen long enough to
        // inspect.
        f.api.backend.misbehave(QStringLiteral("/auth/login-with-otp"), Misbehaviour::delayedBy(300ms));
        typeCode(screen, QStringLiteral("123456"));
        auto *verify = static_cast<VerifyButton *>(button(screen, "verifyButton"));
        QVERIFY(verify->isReady());
        QVERIFY(!verify->isEnabled()); // no taps while the verification runs
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("verifyingSpinner"))->isVisible());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("loadingSpinner"))->isVisible());
        // Change number must still work while verification is pending, and it returns to the
        // number step at once.
        QTest::mouseClick(button(screen, "changeNumber"), Qt::LeftButton);
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("inputStep"))->isVisible());
        QTRY_VERIFY(f.current<HomeScreen>()); // the answer is still handled
    }

    void refusedCodeEmptiesTheBoxesAndRefocuses()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = reachCodeStep(f);
        // The fake backend turns this code down, as the snack text below confirms.
        typeCode(screen, QStringLiteral("000000"));
        QTRY_COMPARE(f.stack->snackBars()->isShowing(), true);
        QCOMPARE(f.stack->snackBars()->current().text, QStringLiteral("The OTP is invalid or has expired."));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(field(screen, QStringLiteral("otpBox%1").arg(i))->text(), QString());
        QVERIFY(!static_cast<VerifyButton *>(button(screen, "verifyButton"))->isReady());
        // Focus is parked on box 3 on purpose. Only after 420 ms on the fake clock must it be back
        // on box 0, so the refocus is delayed rather than immediate.
        field(screen, "otpBox3")->setFocus();
        f.clock.advance(420ms);
        QCOMPARE(QApplication::focusWidget(), field(screen, "otpBox0"));
    }

    void deletingMovesTheFocusBack()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = reachCodeStep(f);
        // After two digits the focus waits on the third box.
        typeCode(screen, QStringLiteral("12"));
        QCOMPARE(QApplication::focusWidget(), field(screen, "otpBox2"));
        // Backspace in the filled second box clears it and sends the focus back to the first box.
        QTest::keyClick(field(screen, "otpBox1"), Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), field(screen, "otpBox0"));
        // Backspace in the first box keeps the focus there. The empty code value shows that both
        // digits are gone.
        QTest::keyClick(field(screen, "otpBox0"), Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), field(screen, "otpBox0"));
        QCOMPARE(screen->controller().mobileOtpVal(), QString());
    }

    // Keys go where the keyboard focus is, as a user's typing does; a letter changes nothing.
    void strayLettersAmongTheDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<bool>("verified");
        // The verified column marks rows whose digits fill all six boxes and so trigger
        // verification.
        QTest::newRow("letter between digits")
            << QStringLiteral("12a3456") << QStringLiteral("123456") << true;
        QTest::newRow("letter after the first digit")
            << QStringLiteral("1a2") << QStringLiteral("12") << false;
        QTest::newRow("letters only") << QStringLiteral("ab") << QString() << false;
        QTest::newRow("letter first") << QStringLiteral("x12") << QStringLiteral("12") << false;
    }
    void strayLettersAmongTheDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, boxes);
        QFETCH(bool, verified);
        ScreenFixture f(kPhone);
        SignInScreen *screen = reachCodeStep(f);
        QTRY_COMPARE(QApplication::focusWidget(), field(screen, "otpBox0"));
        for (const QChar key : typed)
            QTest::keyClicks(QApplication::focusWidget(), QString(key));
        // Only digits count. For example, "1a2" leaves "12" in the controller, and "ab" leaves
        // nothing.
        QCOMPARE(screen->controller().mobileOtpVal(), boxes);
        // Box contents are checked one by one only for rows that stay on the code step.
        for (int i = 0; i < boxes.size() && !verified; ++i)
            QCOMPARE(field(screen, QStringLiteral("otpBox%1").arg(i))->text(), boxes.mid(i, 1));
        if (verified) {
            QTRY_VERIFY(f.current<HomeScreen>());
        } else {
            // The focus rests on the first empty box: otpBox2 after "12", and otpBox0 when only
            // letters were typed.
            QCOMPARE(QApplication::focusWidget(),
                     field(screen, QStringLiteral("otpBox%1").arg(boxes.size())));
            QVERIFY(!f.api.backend.lastRequestTo(QStringLiteral("/auth/login-with-otp")));
        }
    }

    // After "Resend code" the next digits still reach the boxes, and Space does not go back
    // to the number step.
    void typingGoesOnAfterResend_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("text") << QStringLiteral("resendCode");
        QTest::newRow("arrow") << QStringLiteral("resendArrow");
    }
    void typingGoesOnAfterResend()
    {
        QFETCH(QString, link);
        ScreenFixture f(kPhone);
        SignInScreen *screen = reachCodeStep(f);
        QTRY_COMPARE(QApplication::focusWidget(), field(screen, "otpBox0"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        // Thirty seconds on the fake clock end the countdown, so both resend links become visible.
        f.clock.advance(30s);
        // The send-otp reply is held back, so the Space press below lands while the resend is
        // still pending.
        f.api.backend.misbehave(QStringLiteral("/auth/send-otp"), Misbehaviour::delayedBy(200ms));
        QTest::mouseClick(screen->findChild<QAbstractButton *>(link), Qt::LeftButton);
        // Clicking the link must leave the keyboard focus on the next empty box.
        QCOMPARE(QApplication::focusWidget(), field(screen, "otpBox2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("otpStep"))->isVisible());
        QTRY_VERIFY(f.stack->snackBars()->isShowing());
        QCOMPARE(f.stack->snackBars()->current().text, QStringLiteral("OTP resent"));
        // The remaining four digits complete 123456, which must then sign in.
        for (const QChar digit : QStringLiteral("3456"))
            QTest::keyClicks(QApplication::focusWidget(), QString(digit));
        QTRY_VERIFY(f.current<HomeScreen>());
    }

    void resendAfterTheCountdown()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = reachCodeStep(f);
        // During the countdown only the countdown label shows, not the resend link.
        QVERIFY(!button(screen, "resendCode")->isVisible());
        // After one second the label counts down from 30 to 29.
        f.clock.advance(1s);
        QCOMPARE(label(screen, "resendCountdown")->text(), QStringLiteral("Resend in 29s"));
        // At a total of 30 seconds the label hides and the resend link appears.
        f.clock.advance(29s);
        QVERIFY(!label(screen, "resendCountdown")->isVisible());
        QVERIFY(button(screen, "resendCode")->isVisible());
        f.api.backend.misbehave(QStringLiteral("/auth/send-otp"), Misbehaviour::delayedBy(200ms));
        // The arrow starts the resend just as the text link does.
        QTest::mouseClick(button(screen, "resendArrow"), Qt::LeftButton);
        QVERIFY(!button(screen, "resendCode")->isVisible()); // grey text and a spinner instead
        QTRY_VERIFY(f.stack->snackBars()->isShowing());
        QCOMPARE(f.stack->snackBars()->current().text, QStringLiteral("OTP resent"));
        // Success snacks use the ink colour, not the red used for errors.
        QCOMPARE(f.stack->snackBars()->current().background, AppColors::ink);
        // A successful resend restarts the countdown at 30 seconds.
        QCOMPARE(label(screen, "resendCountdown")->text(), QStringLiteral("Resend in 30s"));
    }

    void usernameStepSavesAndGoesHome()
    {
        ScreenFixture f(kDesktop);
        // A signed-in session lets the screen open straight at the username step.
        f.api.signIn();
        SignInScreen *screen = open(f, true);
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("usernameStep"))->isVisible());
        // Opening directly at this step does not focus the field. After a code, the blank-name
        // test shows that the focus does arrive.
        QVERIFY(QApplication::focusWidget() != field(screen, "usernameField"));
        // The profile reply is held back, so the saving state can be observed.
        f.api.backend.misbehave(QStringLiteral("/auth/profile"), Misbehaviour::delayedBy(200ms));
        // The spaces around the name are trimmed before saving, as the stored first name "Meera"
        // shows.
        type(field(screen, "usernameField"), QStringLiteral(" Meera "));
        QTest::keyClick(field(screen, "usernameField"), Qt::Key_Return);
        // While saving, the field, the continue button and the different-number link all refuse
        // input.
        QVERIFY(!field(screen, "usernameField")->isEnabled());
        QVERIFY(static_cast<PrimaryButton *>(button(screen, "continueButton"))->isLoading());
        QVERIFY(!button(screen, "differentNumber")->isEnabled());
        QTRY_VERIFY(f.current<HomeScreen>());
        QCOMPARE(f.current<HomeScreen>()->name(), QStringLiteral("Meera"));
        QCOMPARE(f.api.backend.user(f.api.userId)->firstName, QStringLiteral("Meera"));
    }

    void usernameFieldCountsCharacters()
    {
        ScreenFixture f(kPhone);
        SignInScreen *screen = open(f, true);
        QLineEdit *username = field(screen, "usernameField");
        // The field itself stops at 50 of the 55 characters.
        type(username, QString(55, QLatin1Char('x')));
        QCOMPARE(username->text().size(), 50);
        username->clear();
        // The controller's copy of the username is reset along with the field.
        screen->controller().setUsernameText(QString());
        // Fifty characters outside the Basic Multilingual Plane fit the field but not the limit.
        type(username, QString::fromUtf8("😀").repeated(50));
        // text().size() counts UTF-16 units, two per emoji, so fifty emoji read as 100.
        QCOMPARE(username->text().size(), 100);
        // Continue checks the count before sending anything, so the snack appears and no request
        // goes out.
        QTest::mouseClick(button(screen, "continueButton"), Qt::LeftButton);
        QCOMPARE(f.stack->snackBars()->current().text,
                 QStringLiteral("Please keep the username under 50 characters"));
        QTest::qWait(30);
        QVERIFY(f.api.backend.requests().isEmpty());
    }

    void blankNameAfterCodeThenDifferentNumber()
    {
        ScreenFixture f(kPhone);
        // A backend user without a name makes a correct code lead to the username step instead of
        // home.
        f.api.backend.user(f.api.userId)->name = QString();
        SignInScreen *screen = reachCodeStep(f);
        typeCode(screen, QStringLiteral("123456"));
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("usernameStep"))->isVisible());
        // The username field takes the focus only after 300 ms on the fake clock.
        f.clock.advance(300ms);
        QCOMPARE(QApplication::focusWidget(), field(screen, "usernameField"));
        QTest::mouseClick(button(screen, "differentNumber"), Qt::LeftButton);
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("inputStep"))->isVisible());
        // Going back keeps the number that was typed. The empty secure store shows that the token
        // was never saved for this half-finished sign-in.
        QCOMPARE(field(screen, "mobileField")->text(), QStringLiteral("9876543210"));
        QVERIFY(!f.api.stores.secure.contains(QStringLiteral("auth_token")));
    }

    void savedUsernameWithoutUserRestartsAtTheLaunchScreen()
    {
        ScreenFixture f(kPhone);
        f.api.signIn();
        // A failing home-data call after saving the name sends the app back to the launch screen.
        // Only the name is stored as user data.
        f.api.backend.misbehave(QStringLiteral("/homescreen"),
                                Misbehaviour::withJson({{"success", false}}, 500));
        SignInScreen *screen = open(f, true);
        type(field(screen, "usernameField"), QStringLiteral("Meera"));
        QTest::mouseClick(button(screen, "continueButton"), Qt::LeftButton);
        QTRY_VERIFY(f.current<SplashScreen>());
        QCOMPARE(f.stack->depth(), 1);
        QCOMPARE(f.api.stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Meera\"}"));
    }

private:
    // The screen is pushed and its transition finished at once, so it is current and laid out when
    // the test starts. startAtUsername chooses the username step instead of the number step.
    static SignInScreen *open(ScreenFixture &f, bool startAtUsername)
    {
        auto *screen = new SignInScreen(startAtUsername, f.timing);
        f.stack->push(screen);
        f.stack->finishTransition();
        return screen;
    }

    // The screen is brought to the code step with a valid ten-digit number and a Return press.
    static SignInScreen *reachCodeStep(ScreenFixture &f)
    {
        SignInScreen *screen = open(f, false);
        type(field(screen, "mobileField"), QStringLiteral("9876543210"));
        QTest::keyClick(field(screen, "mobileField"), Qt::Key_Return);
        // QTRY_VERIFY fails by returning from the function around it, which cannot return a
        // pointer. The lambda gives it a void function to return from.
        [&] { QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("otpStep"))->isVisible()); }();
        return screen;
    }

    // Key presses carrying the text: QTest's own for ASCII, else one character (a surrogate pair
    // counts as one) at a time.
    static void type(QLineEdit *target, const QString &text)
    {
        // Pure ASCII can go through QTest's own key clicks.
        if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
            QTest::keyClicks(target, text);
            return;
        }
        // For other text, each key press carries one character in its text. For example, for "😀😀"
        // (size 4), i is 0, then jumps to 2, since each emoji is a high surrogate followed by its
        // pair.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
            const QString character = text.mid(i, length);
            i += length - 1;
            // Key_unknown with text attached makes the line edit insert that text, as it would for
            // a key the keyboard produces.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }

    // Digit i is sent straight to box i, whatever has the focus. This is unlike the stray-letter
    // test, which follows the focus.
    static void typeCode(SignInScreen *screen, const QString &digits)
    {
        for (int i = 0; i < digits.size(); ++i)
            QTest::keyClicks(field(screen, QStringLiteral("otpBox%1").arg(i)), digits.mid(i, 1));
    }

    // findChild searches all descendants and returns null when no child has that object name.
    static QLineEdit *field(SignInScreen *screen, const QString &name)
    {
        return screen->findChild<QLineEdit *>(name);
    }
    static QLineEdit *field(SignInScreen *screen, const char *name)
    {
        return field(screen, QString::fromLatin1(name));
    }
    static QAbstractButton *button(SignInScreen *screen, const char *name)
    {
        return screen->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    static QLabel *label(SignInScreen *screen, const char *name)
    {
        return screen->findChild<QLabel *>(QString::fromLatin1(name));
    }
};

// Widgets are used, so the generated main creates a full QApplication.
QTEST_MAIN(TestSignInScreen)
#include "tst_sign_in_screen.moc"
