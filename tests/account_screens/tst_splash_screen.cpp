/*
 * Drives the launch screen inside a page stack under a manually advanced clock and checks where it
 * hands over. With no stored session it opens sign-in at the number step with a 300 ms fade after
 * three seconds. A valid session goes home, and a blank user name opens the username step with a
 * slide. Popping the splash early stops any later navigation, and finishing its entrance draws the
 * amber divider and fills in the version label.
 */
#include "config/built_in_settings.h"
#include "screen_fixture.h"
#include "screens/home/home_content.h"
#include "screens/home/home_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "screens/sign_in/splash_screen.h"
#include "ui/app_colors.h"

#include <QLabel>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;

// The launch screen as a page: its title card and where its road takes the page stack.
class TestSplashScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noSessionOpensSignInAtTheNumberWithAFade()
    {
        ScreenFixture f(QSize(1200, 800));
        auto *splash = new SplashScreen(f.timing);
        f.stack->push(splash);
        // 2999 ms is one short of the three-second wait, so after a short event-loop spin the
        // splash must still be on top; the next millisecond triggers the hand-over.
        f.clock.advance(2999ms);
        QTest::qWait(20);
        QCOMPARE(f.current<SplashScreen>(), splash);
        f.clock.advance(1ms);
        // QTRY_VERIFY keeps spinning events until the sign-in page is current, so navigation may
        // land a few event-loop turns after the clock ticks.
        QTRY_VERIFY(f.current<SignInScreen>());
        QCOMPARE(f.current<SignInScreen>()->startAtUsername(), false);
        QCOMPARE(f.stack->currentRoute()->transition().kind, PageTransition::Kind::fade);
        QCOMPARE(f.stack->currentRoute()->transition().duration, 300ms);
        // A depth of 1 means the splash was replaced rather than covered, so going back cannot
        // return to it.
        QCOMPARE(f.stack->depth(), 1);
    }

    void storedSessionGoesHomeWithTheName()
    {
        ScreenFixture f(QSize(1200, 800));
        f.api.signIn();
        f.stack->push(new SplashScreen(f.timing));
        f.clock.advance(3s);
        QTRY_VERIFY(f.current<HomeScreen>());
        QCOMPARE(f.current<HomeScreen>()->name(), QStringLiteral("Asha Rao"));
        QCOMPARE(f.stack->depth(), 1);
        // The welcome text is checked only after the transition is finished. It should be the
        // first word of the stored name after a line break, then a full stop in amber.
        f.stack->finishTransition();
        QTRY_COMPARE(f.current<HomeScreen>()->content()->welcomeText(),
                     QStringLiteral("Welcome,<br>Asha") +
                         QStringLiteral("<span style=\"color:#ffc107\">.</span>"));
    }

    void blankNameOpensTheUsernameStepWithoutAFade()
    {
        ScreenFixture f(QSize(1200, 800));
        f.api.signIn();
        // Clearing the stored user's name on the backend leaves a valid session with no name,
        // which the splash sends to the username step instead of home.
        f.api.backend.user(f.api.userId)->name = QString();
        f.stack->push(new SplashScreen(f.timing));
        f.clock.advance(3s);
        QTRY_VERIFY(f.current<SignInScreen>());
        QVERIFY(f.current<SignInScreen>()->startAtUsername());
        QCOMPARE(f.stack->currentRoute()->transition().kind, PageTransition::Kind::slide);
    }

    void removedEarlyNavigatesNowhere()
    {
        ScreenFixture f(QSize(1200, 800));
        // A plain widget under the splash gives the stack a page to return to when the splash is
        // popped.
        f.stack->push(new QWidget);
        auto *splash = new SplashScreen(f.timing);
        f.stack->push(splash);
        f.stack->finishTransition();
        QVERIFY(f.stack->pop());
        f.stack->finishTransition();
        QTRY_COMPARE(f.stack->depth(), 1);
        // Ten seconds is far past the splash delay. If the removed splash still acted on its
        // timer, a sign-in page would appear or the depth would change.
        f.clock.advance(10s);
        QTest::qWait(50);
        QCOMPARE(f.stack->depth(), 1);
        QVERIFY(!f.current<SignInScreen>());
    }

    void titleCardComesIn()
    {
        // Built on its own with default timing and outside any stack, so only its painting and
        // labels are checked.
        SplashScreen splash(AccountScreenTiming{});
        splash.resize(800, 900);
        const QImage before = splash.grab().toImage();
        splash.finishEntrance();
        QCOMPARE(splash.entranceProgress(), 1.0);
        const QImage after = splash.grab().toImage();
        // The divider's amber fill spans its whole track once the card is in.
        int amberBefore = 0;
        int amberAfter = 0;
        // Counts exact amber pixels in rows 300 to 599 across the full width, before and after the
        // entrance. The card must go from none to more than 140 × 2 = 280.
        for (int x = 0; x < 800; ++x) {
            for (int y = 300; y < 600; ++y) {
                amberBefore += QColor(before.pixel(x, y)) == AppColors::amber;
                amberAfter += QColor(after.pixel(x, y)) == AppColors::amber;
            }
        }
        QCOMPARE(amberBefore, 0);
        QVERIFY2(amberAfter > 140 * 2, qPrintable(QString::number(amberAfter)));
        // Polled, because the label may be filled in after the entrance finishes. It joins the
        // fixed version text with the built-in build number.
        QTRY_COMPARE(splash.versionLabel(),
                     QStringLiteral("v1.0.10 (%1)").arg(QString::fromUtf8(builtin::kBuildNumber)));
    }
};

// The splash tests create and grab widgets, so they need the full GUI application main.
QTEST_MAIN(TestSplashScreen)
#include "tst_splash_screen.moc"
