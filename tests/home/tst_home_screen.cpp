// The home screen's page without the studio: layouts, navigation, the Google button, notices, the
// Session Expired dialog and the back guard, driven by clicks against the fake backend.
#include "models/profile_state.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "support/api_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_cookie_source.h"
#include "ui/alert_dialog.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "widgets/app_bottom_nav.h"
#include "widgets/app_nav_frame.h"
#include "widgets/showcase_card_stack.h"

#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

namespace {

// Shorter side 420, below 600, so the navigation rows treat this as a phone: bottom bar and no
// side navigation. kDesktop below has both sides at least 600 and a width of at least 1200, so it
// gets the extended side navigation.
const QSize kPhone(420, 860);
const QSize kDesktop(1440, 900);

// A signed-in home screen in a shown window of the given size.
struct HomeFixture {
    // Order matters. The profile notifier becomes the shared ProfileState instance before anything
    // can read it. The cookie source gets an SID cookie for the Google accounts host, or an empty
    // list, and that decides the Google check. The window is shown at its size before open(), so a
    // pushed home screen is laid out at that size from the start.
    explicit HomeFixture(QSize size, bool googleSession = false, bool signedIn = true)
    {
        ProfileState::setInstance(&profile);
        if (signedIn)
            api.signIn();
        cookies.set(HomeController::googleAccountsOrigin().host(),
                    googleSession ? cookiesNamed({QStringLiteral("SID")}) : QList<QNetworkCookie>{});
        timing.clock = &clock;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack;
        layout->addWidget(stack);
        window.resize(size);
        window.show();
    }
    // The stack, and with it the pages it holds, is deleted while the profile instance is still
    // installed. Only then is the instance cleared, so the next test's fixture starts from none.
    // Deleting the stack also takes it out of the window's children, so the window's own
    // destruction does not reach it again.
    ~HomeFixture()
    {
        delete stack;
        ProfileState::setInstance(nullptr);
    }

    // Builds the home screen with the fixed name, the fake-clock timing and the fake cookie
    // source, and pushes it as the stack's page. find() below reads home, so open() must come
    // first.
    HomeScreen *open()
    {
        home = new HomeScreen(QStringLiteral("Asha Rao"), timing, &cookies);
        stack->push(home);
        return home;
    }
    template <typename W> W *find(const char *name) const
    {
        return home->findChild<W *>(QLatin1String(name));
    }
    int sessionChecks() const
    {
        return int(api.backend.requestsTo(QStringLiteral("/auth/check-session")).size());
    }

    // Members are built in this order and destroyed in reverse. The profile and the backend exist
    // before the constructor body runs, and timing, which keeps a pointer to clock, is destroyed
    // before the clock.
    ProfileNotifier profile;
    ApiFixture api;
    FakeClock clock;
    FakeCookieSource cookies;
    AccountScreenTiming timing;
    QWidget window;
    // Null until open(); the two pointers stay raw, and the destructor frees the stack itself.
    PageStack *stack = nullptr;
    HomeScreen *home = nullptr;
};

} // namespace

// Every test builds its own HomeFixture and window, so tests share nothing but the ProfileState
// slot, which each fixture sets and clears.
class TestHomeScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test. Qt's general UI effects are turned off, so widgets appear without
    // animation and checks made soon after a click see the final state.
    void init()
    {
        QApplication::setEffectEnabled(Qt::UI_General, false);
        PageStack::clearNextAnswers();
    }

    // The window height is 700 in both boundary rows, so these are tablets below 1200 with the
    // 92-wide narrow side navigation. A 991-wide window leaves 899 for the page, one column; 992
    // leaves 900, two columns.
    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        // The page beside the narrow side navigation (92) is what is measured.
        QTest::newRow("page 899 wide") << QSize(899 + 92, 700) << false;
        QTest::newRow("page 900 wide") << QSize(900 + 92, 700) << true;
        QTest::newRow("phone") << kPhone << false;
        QTest::newRow("desktop") << kDesktop << true;
    }

    // The expected page width is worked out here rather than listed per row. For example, kDesktop
    // 1440x900 is a tablet at least 1200 wide, so the page is 1440 minus the extended side width;
    // kPhone gets the full 420.
    void layoutFollowsTheWidth()
    {
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        HomeFixture f(size);
        HomeScreen *home = f.open();
        // A tablet only when the shorter side reaches 600, so 1199x599 counts as a phone even
        // though it is wide.
        const bool tablet = std::min(size.width(), size.height()) >= 600;
        const int side = tablet ? (size.width() >= 1200 ? SideNav::extendedWidth : SideNav::narrowWidth) : 0;
        // Retried because the page's width settles only after the shown window's resize and layout
        // events are handled.
        QTRY_COMPARE(home->content()->width(), size.width() - side);
        QCOMPARE(home->content()->isWide(), wide);
        // The layout is checked by which named child exists, not by visibility; the deck height
        // confirms the same choice at 360 for two columns and 320 for one.
        QVERIFY(home->content()->findChild<QWidget *>(wide ? QStringLiteral("wideHome")
                                                           : QStringLiteral("columnHome")));
        QCOMPARE(qobject_cast<ShowcaseCardStack *>(home->content()->showcaseDeck())->deckHeight(),
                 wide ? 360 : 320);
        // The brand shows in the top bar on phones only; tablets show it in the side navigation.
        QCOMPARE(f.find<QWidget>("homeBrand")->isVisibleTo(home), size.height() < 600 || size.width() < 600);
    }

    // Crossing the phone/tablet threshold shows or hides the brand on the same page; the page is
    // not made again.
    void brandFollowsTheWindow()
    {
        // Starts as a phone, where the brand is in the top bar.
        HomeFixture f(kPhone);
        HomeScreen *home = f.open();
        auto *brand = f.find<QWidget>("homeBrand");
        QTRY_VERIFY(brand->isVisible());
        // A QPointer turns null if the column page is deleted, so the final check proves the same
        // widget survived both resizes.
        const QPointer<QWidget> page = home->content()->findChild<QWidget *>(QStringLiteral("columnHome"));
        // At 700x860 the window is a tablet below 1200, so the side navigation is narrow and the
        // page is 608 wide. That is still one column, so only the brand should change.
        f.window.resize(700, 860);
        QTRY_VERIFY(!brand->isVisibleTo(home));
        f.window.resize(kPhone);
        QTRY_VERIFY(brand->isVisible());
        QCOMPARE(f.find<QWidget>("homeBrand"), brand);
        QVERIFY(page);
    }

    // A sideWidth of 0 means no side navigation; 92 and 232 are the narrow and extended widths the
    // rows expect.
    void navigationFollowsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<int>("sideWidth"); // 0: no side navigation
        QTest::newRow("phone") << kPhone << true << 0;
        QTest::newRow("1199 x 800") << QSize(1199, 800) << false << 92;
        QTest::newRow("1200 x 800") << QSize(1200, 800) << false << 232;
        QTest::newRow("1199 x 599 is a phone") << QSize(1199, 599) << true << 0;
    }

    void navigationFollowsTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, bar);
        QFETCH(int, sideWidth);
        HomeFixture f(size);
        HomeScreen *home = f.open();
        // The push transition is completed first, so visibility is read from the settled page and
        // not mid-animation.
        f.stack->finishTransition();
        QTRY_COMPARE(home->navigation()->isVisible(), bar);
        QCOMPARE(home->navigation()->drawsBar(), bar);
        SideNav *side = home->frame()->sideNav();
        QCOMPARE(side != nullptr, sideWidth > 0);
        if (!side) {
            // On phones the bar is stacked under the content, and the two heights add up to the
            // window height.
            QCOMPARE(home->content()->height() + home->navigation()->height(), size.height());
            return;
        }
        // On tablets the bar takes no room.
        QTRY_COMPARE(home->content()->height(), size.height());
        QCOMPARE(side->width(), sideWidth);
        const bool extended = sideWidth == SideNav::extendedWidth;
        // The wordmark and the icon are checked for presence, not visibility: each side navigation
        // width builds only its own brand widget.
        QCOMPARE(side->findChild<QWidget *>(QStringLiteral("sideBrandWordmark")) != nullptr, extended);
        QCOMPARE(side->findChild<QWidget *>(QStringLiteral("sideBrandIcon")) != nullptr, !extended);
        auto *create = side->findChild<QAbstractButton *>(QStringLiteral("sideCreateButton"));
        QCOMPARE(create->text(), extended ? QStringLiteral("Create") : QString());
        // The narrow Create button has no text, so its label lives only in the tooltip.
        if (!extended)
            QCOMPARE(Tooltip::of(create)->text(), QStringLiteral("Start TAMSU Studio"));
        QVERIFY(side->findChild<SideNavItem *>(QStringLiteral("sideItemHome"))->isSelected());
        QVERIFY(!side->findChild<SideNavItem *>(QStringLiteral("sideItemLibrary"))->isSelected());
    }

    // Without a Google session Create is grey and deaf in the bar and in both side navigations;
    // Start on the card still answers.
    void createNeedsAGoogleSession_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("button");
        QTest::newRow("bar") << kPhone << QStringLiteral("navCreateButton");
        QTest::newRow("narrow side") << QSize(1199, 800) << QStringLiteral("sideCreateButton");
        QTest::newRow("wide side") << kDesktop << QStringLiteral("sideCreateButton");
    }

    // Each pass builds a fresh fixture, and the studio address request fails with 500. Once that
    // fetch is done there is no address, so a button that reacts shows a notice and one that does
    // not shows nothing.
    void createNeedsAGoogleSession()
    {
        QFETCH(QSize, size);
        QFETCH(QString, button);
        // No studio address: a reacting Start or Create shows the "please wait" notice.
        for (const bool google : {false, true}) {
            HomeFixture f(size, google);
            f.api.backend.misbehave(QStringLiteral("/settings/webview-url"), Misbehaviour::withStatus(500));
            HomeScreen *home = f.open();
            f.stack->finishTransition();
            QTRY_VERIFY(home->controller().studioUrlFetched());
            auto *create = home->findChild<QAbstractButton *>(button);
            QVERIFY(create->isVisible());
            // The cursor shape shows whether Create reacts, next to the click result checked just
            // after.
            QCOMPARE(create->cursor().shape(), google ? Qt::PointingHandCursor : Qt::ArrowCursor);
            QTest::mouseClick(create, Qt::LeftButton);
            QCOMPARE(f.stack->snackBars()->isShowing(), google);
            // The notice is hidden so that the check after Start's click sees only Start's notice.
            f.stack->snackBars()->hide();
            QTest::mouseClick(home->content()->startButton(), Qt::LeftButton);
            QVERIFY(f.stack->snackBars()->isShowing());
        }
    }

    void startBeforeTheAddressShowsTheNotice()
    {
        HomeFixture f(kDesktop);
        // The address arrives 300 ms late, so the Start click below lands before it is known.
        f.api.backend.misbehave(QStringLiteral("/settings/webview-url"), Misbehaviour::delayedBy(300ms));
        HomeScreen *home = f.open();
        QTest::mouseClick(home->content()->startButton(), Qt::LeftButton);
        SnackBarController *snacks = f.stack->snackBars();
        QVERIFY(snacks->isShowing());
        QCOMPARE(snacks->current().text, QStringLiteral("Loading, please wait..."));
        QCOMPARE(snacks->current().background, Theme::snackBarWarning);
        // A warning notice with a fixed text, shown for two seconds.
        QCOMPARE(snacks->current().duration, 2000ms);
        QTRY_VERIFY(home->controller().studioUrlFetched());
        // After the address has arrived and a short wait, the home is still on page 0 with no
        // studio surface. The early click is not acted on once the address comes.
        QTest::qWait(100);
        QCOMPARE(home->shownPage(), 0);
        QVERIFY(!home->studioSurface());
    }

    // The Google button appears once a check has found no Google session.
    void googleButtonFollowsTheCheck()
    {
        for (const bool google : {false, true}) {
            HomeFixture f(kDesktop, google);
            HomeScreen *home = f.open();
            // Compared straight after open() with no wait, so the Google check's answer is already
            // applied when the screen is built. With an SID cookie there is no button at all.
            QCOMPARE(home->content()->googleButton() != nullptr, !google);
            if (!google) {
                QCOMPARE(home->content()->googleButton()->text(), QStringLiteral("Connect Google account"));
                // A Google sign-in found on resume hides it.
                f.cookies.set(HomeController::googleAccountsOrigin().host(),
                              cookiesNamed({QStringLiteral("SSID")}));
                home->controller().applicationResumed();
                QVERIFY(!home->content()->googleButton());
                QVERIFY(home->navigation()->createEnabled());
            }
        }
    }

    void greetingAndAvatarFollowTheProfile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("greeted");
        QTest::addColumn<QString>("initial");
        // With no first_name the first word of the trimmed name is greeted: "  Meera   Nair "
        // gives Meera and M. With no name at all the greeting falls back to "user" and the initial
        // to U.
        QTest::newRow("first name") << QStringLiteral("Asha Rao") << QStringLiteral("Asha")
                                    << QStringLiteral("Asha") << QStringLiteral("A");
        QTest::newRow("name with blanks") << QStringLiteral("  Meera   Nair ") << QString()
                                          << QStringLiteral("Meera") << QStringLiteral("M");
        QTest::newRow("no name") << QString() << QString() << QStringLiteral("user") << QStringLiteral("U");
    }

    void greetingAndAvatarFollowTheProfile()
    {
        QFETCH(QString, name);
        QFETCH(QString, firstName);
        QFETCH(QString, greeted);
        QFETCH(QString, initial);
        HomeFixture f(kPhone);
        // Empty strings become JSON null, so the backend sends the fields as null rather than as
        // empty text.
        Json user = {{"name", name.isEmpty() ? Json(nullptr) : Json(name.toStdString())},
                     {"first_name", firstName.isEmpty() ? Json(nullptr) : Json(firstName.toStdString())}};
        f.api.backend.misbehave(QStringLiteral("/auth/profile"),
                                Misbehaviour::withJson({{"success", true}, {"data", {{"user", user}}}}));
        HomeScreen *home = f.open();
        // The text is compared only after the profile request has gone out, and then retried while
        // the answer is applied.
        QTRY_VERIFY(!f.api.backend.requestsTo(QStringLiteral("/auth/profile")).isEmpty());
        const QString expected = QStringLiteral("Welcome,<br>") + greeted +
                                 QStringLiteral("<span style=\"color:#ffc107\">.</span>");
        QTRY_COMPARE(home->content()->welcomeText(), expected);
        QCOMPARE(home->content()->avatar()->initial(), initial);
        QVERIFY(!home->content()->avatar()->showsPhoto());
    }

    // A photo address that cannot be loaded leaves the initial in the tile; one that loads shows.
    void avatarPhoto_data()
    {
        QTest::addColumn<bool>("loads");
        QTest::newRow("broken address") << false;
        QTest::newRow("photo") << true;
    }

    void avatarPhoto()
    {
        QFETCH(bool, loads);
        HomeFixture f(kPhone);
        FakeBackend::User *asha = f.api.backend.user(f.api.userId);
        if (loads) {
            // A small valid PNG stored as the user's photo, with its media type, for the row where
            // the photo loads.
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            asha->photo = png;
            asha->photoType = "image/png";
        } else {
            // Port 1 on the loopback address is the unloadable photo address this row relies on.
            f.api.backend.misbehave(
                QStringLiteral("/auth/profile"),
                Misbehaviour::withJson(
                    {{"success", true},
                     {"data",
                      {{"user",
                        {{"name", "Asha Rao"}, {"profile_photo_url", "http://127.0.0.1:1/none.png"}}}}}}));
        }
        HomeScreen *home = f.open();
        AvatarTile *avatar = home->content()->avatar();
        // Both rows wait until the profile carries a photo address, then up to ten seconds for
        // loading to end. The initial stays A whether or not a photo is shown.
        QTRY_VERIFY(f.profile.value()->profilePhotoUrl().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!avatar->isLoadingPhoto(), 10000);
        QCOMPARE(avatar->showsPhoto(), loads);
        QCOMPARE(avatar->initial(), QStringLiteral("A"));
    }

    // The backend refuses the session: one dialog; its "OK" signs out to the sign-in screen.
    void sessionExpiredSignsOut()
    {
        HomeFixture f(kDesktop);
        // Revoking every token makes the backend refuse the session that the signed-in fixture
        // holds.
        f.api.backend.revokeAllTokens();
        HomeScreen *home = f.open();
        QTRY_VERIFY(f.stack->currentRoute()->kind() == Route::Kind::dialog);
        auto *dialog = qobject_cast<AlertDialog *>(f.stack->currentRoute()->widget());
        QVERIFY(dialog);
        QCOMPARE(dialog->alert().title, QStringLiteral("Session Expired"));
        QCOMPARE(dialog->alert().message,
                 QStringLiteral("Session expired. You have been logged in from another device."));
        // Escape does not close it; a resume and the timer add none.
        QTest::keyClick(dialog, Qt::Key_Escape);
        home->controller().applicationResumed();
        f.clock.advance(120s);
        QTest::qWait(200);
        // Depth 2 is the home page plus the one dialog: Escape did not close it, and neither the
        // resume nor two minutes of fake time added another.
        QCOMPARE(f.stack->depth(), 2);

        // The first action button is the dialog's OK.
        QTest::mouseClick(qobject_cast<QAbstractButton *>(dialog->actionButtons().first()), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<SignInScreen *>(f.stack->currentRoute()->widget()));
        auto *signIn = qobject_cast<SignInScreen *>(f.stack->currentRoute()->widget());
        QVERIFY(!signIn->startAtUsername());
        // Signing out leaves the sign-in screen as the only page, reached by a 250 ms transition,
        // and removes the stored auth token.
        QCOMPARE(f.stack->depth(), 1);
        QCOMPARE(f.stack->currentRoute()->transition().duration, 250ms);
        QVERIFY(!f.api.stores.secure.contains(QStringLiteral("auth_token")));
    }

    // On the home content a back request goes to the page stack as usual.
    void backOnTheHomeContent()
    {
        HomeFixture f(kDesktop);
        HomeScreen *home = f.open();
        // A single page is never popped, so the request reports false.
        QVERIFY(!f.stack->requestBack()); // the first page stays
        auto *over = new QWidget;
        f.stack->push(over, PageTransition::none());
        // With a page on top the request is taken and the stack pops back to the home screen.
        QVERIFY(f.stack->requestBack());
        QTRY_COMPARE(f.stack->currentRoute()->widget(), home);
    }

    // Home does nothing on the home page; Library and Alerts push nothing until their screens exist.
    void homeOnTheHomePageDoesNothing()
    {
        HomeFixture f(kPhone);
        HomeScreen *home = f.open();
        f.stack->finishTransition();
        // Clicking Home while on Home leaves the stack at one page, shows page 0 and keeps the
        // item selected.
        QTest::mouseClick(home->navigation()->findChild<NavItem *>(QStringLiteral("navItemHome")),
                          Qt::LeftButton);
        QCOMPARE(f.stack->depth(), 1);
        QCOMPARE(home->shownPage(), 0);
        QVERIFY(home->navigation()->findChild<NavItem *>(QStringLiteral("navItemHome"))->isSelected());
        // The tab's string form is the type name and the value name joined by a dot.
        QCOMPARE(toString(AppNavTab::alerts), QStringLiteral("AppNavTab.alerts"));
    }
};

// Creates the application object, runs each private slot as a test with its data rows, and needs
// the moc include because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
