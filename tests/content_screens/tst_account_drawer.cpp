/*
 * Tests the account drawer as the home page opens it, an EndDrawer over a ContentFixture's first
 * page, talking to the fake backend over HTTP. The header rows check the controller's static rules
 * for the name line and initial with no widgets at all. The other tests open the drawer, let its
 * profile refresh run, tap rows and check the labels, the addresses handed to the URL opener,
 * snack bars, pushed screens and the sign-out result. RecordingOpener stands in as the
 * process-wide URL opener for as long as it lives, and DrawerFixture waits for the panel to show
 * before a test uses it.
 */
#include "content_fixture.h"
#include "platform/url_opener.h"
#include "screens/account_deletion/delete_account_screen.h"
#include "screens/account_drawer/account_drawer.h"
#include "screens/profile/my_profile_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "ui/app_colors.h"
#include "ui/end_drawer.h"
#include "ui/snack_bar.h"
#include "widgets/content_widgets.h"

#include <QLabel>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

// Lets std::optional<QString> serve as a QTest data column in the header rows.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kLogout = QStringLiteral("/auth/logout");
const QString kProfile = QStringLiteral("/auth/profile");

// Answers every address with a fixed outcome and remembers what it was asked to open.
class RecordingOpener : public UrlOpener {
public:
    // Registers itself as the global opener on construction and unregisters on destruction, so it
    // must be created before the tap it should record.
    explicit RecordingOpener(bool succeeds)
        : m_succeeds(succeeds)
    {
        UrlOpener::setInstance(this);
    }
    ~RecordingOpener() override { UrlOpener::setInstance(nullptr); }
    // Records each address without opening it and gives the fixed answer chosen at construction.
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return m_succeeds;
    }
    QList<QUrl> opened;

private:
    bool m_succeeds;
};

// The drawer as the home screen opens it: an end drawer over the first page.
struct DrawerFixture : ContentFixture {
    // Defaults to the user "asha" and a wider window, and hands the drawer a factory that builds
    // the panel with that user name.
    explicit DrawerFixture(const QString &userName = QStringLiteral("asha"), QSize size = QSize(800, 860))
        : ContentFixture(size)
        , drawer(new EndDrawer(home, [userName] { return new AccountDrawer(userName); }))
    {
    }
    AccountDrawer *open()
    {
        // Waits up to three seconds for the panel to exist and be visible, and returns null on a
        // time-out so callers can QVERIFY it.
        drawer->open();
        auto *panel = qobject_cast<AccountDrawer *>(drawer->panel());
        const bool shown = QTest::qWaitFor([panel] { return panel && panel->isVisible(); }, 3000);
        return shown ? panel : nullptr;
    }
    void tap(AccountDrawer *panel, const QString &row) { QTest::mouseClick(panel->row(row), Qt::LeftButton); }

    // Belongs to the home page, which the sign-out replaces.
    QPointer<EndDrawer> drawer;
};

// Builds a profile snapshot with only the name, first name and email set; every other field stays
// at its default.
ProfileSnapshot::Ptr snapshot(std::optional<QString> name, std::optional<QString> first,
                              std::optional<QString> email = std::nullopt)
{
    ProfileSnapshot::Fields fields;
    fields.name = std::move(name);
    fields.firstName = std::move(first);
    fields.email = std::move(email);
    return ProfileSnapshot::create(fields);
}

} // namespace

// The account drawer against the fake backend over HTTP: its header, the profile refresh, the
// maker's pages, the way to the profile and deletion screens, and a sign-out that runs once and
// always lands on the sign-in screen.
class TestAccountDrawer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows: the display name wins; with no profile the user name is used and its first letter is
    // upper-cased; a user name starting with a supplementary character takes the capital form of
    // that whole character, not one UTF-16 unit; nothing at all gives "TAMSU member" and "U"; a
    // first name supplies the line while the initial still comes from the user name when there is
    // one.
    void header_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("first");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("initial");
        QTest::newRow("display name") << std::optional<QString>(QStringLiteral("Asha Rao"))
                                      << std::optional<QString>(QStringLiteral("Asha")) << "x"
                                      << "Asha Rao"
                                      << "A";
        QTest::newRow("no profile, lower-case user")
            << std::optional<QString>() << std::optional<QString>() << "ravi"
            << "ravi"
            << "R";
        QTest::newRow("user name starting outside the BMP")
            << std::optional<QString>() << std::optional<QString>() << QStringLiteral("\U00010428ravi")
            << QStringLiteral("\U00010428ravi") << QStringLiteral("\U00010400");
        QTest::newRow("nothing at all") << std::optional<QString>() << std::optional<QString>() << ""
                                        << "TAMSU member"
                                        << "U";
        QTest::newRow("first name with u")
            << std::optional<QString>() << std::optional<QString>(QStringLiteral("uma")) << "kiran"
            << "uma"
            << "K";
        QTest::newRow("first name with u, no user name")
            << std::optional<QString>() << std::optional<QString>(QStringLiteral("Uma")) << ""
            << "Uma"
            << "U";
    }

    void header()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, first);
        QFETCH(QString, userName);
        QFETCH(QString, line);
        QFETCH(QString, initial);
        const ProfileSnapshot::Ptr profile = snapshot(name, first);
        // Both helpers are static, so the rules are checked without building a drawer.
        QCOMPARE(AccountDrawerController::headerName(*profile, userName), line);
        QCOMPARE(AccountDrawerController::headerInitial(*profile, userName), initial);
    }

    // Opening refreshes the profile from the backend; the header follows it.
    void openingRefreshesTheProfile()
    {
        DrawerFixture f;
        AccountDrawer *panel = f.open();
        QVERIFY(panel);
        QTRY_COMPARE(panel->nameLine()->text(), QStringLiteral("Asha Rao"));
        QCOMPARE(panel->emailLine()->text(), QStringLiteral("asha@example.in"));
        QVERIFY(panel->emailLine()->isVisible());
        QCOMPARE(panel->avatar()->initial(), QStringLiteral("A"));
        // Exactly one profile request is sent per opening.
        QCOMPARE(f.api.backend.requestsTo(kProfile).size(), 1);
    }

    void profileReplies_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("email");
        QTest::newRow("no user empties the profile") << 0 << "asha" << false;
        QTest::newRow("data not an object keeps it") << 1 << "Seeded Name" << true;
        QTest::newRow("failure keeps it") << 2 << "Seeded Name" << true;
    }

    void profileReplies()
    {
        QFETCH(int, reply);
        QFETCH(QString, line);
        QFETCH(bool, email);
        DrawerFixture f;
        f.profile.setValue(
            snapshot(QStringLiteral("Seeded Name"), std::nullopt, QStringLiteral("seed@example.in")));
        // Index 0 is a data object with no user, index 1 is data that is not an object, and index
        // 2 is a failure; only index 2 is sent with status 500.
        const Json replies[] = {{{"success", true}, {"data", Json::object()}},
                                {{"success", true}, {"data", "user"}},
                                {{"success", false}, {"message", "down"}}};
        f.api.backend.misbehave(kProfile, Misbehaviour::withJson(replies[reply], reply == 2 ? 500 : 200));
        AccountDrawer *panel = f.open();
        QVERIFY(panel);
        QTRY_COMPARE(f.api.backend.requestsTo(kProfile).size(), 1);
        // Gives a late header update time to appear before the checks.
        QTest::qWait(150);
        QCOMPARE(panel->nameLine()->text(), line);
        // Row 0 empties the profile, so the line falls back to the user name "asha" and the email
        // line is hidden.
        QCOMPARE(panel->emailLine()->isVisible(), email);
    }

    // A photo address that cannot be loaded leaves the initial box.
    void brokenPhotoShowsTheInitial()
    {
        DrawerFixture f;
        // An address on the fake backend's origin that the test expects not to load.
        const std::string missing =
            QString(f.api.backend.origin() + QStringLiteral("/media/none")).toStdString();
        const Json user = {{"first_name", "Asha"}, {"profile_photo_url", missing}};
        f.api.backend.misbehave(kProfile,
                                Misbehaviour::withJson({{"success", true}, {"data", {{"user", user}}}}));
        AccountDrawer *panel = f.open();
        QVERIFY(panel);
        QTRY_VERIFY(f.profile.value()->profilePhotoUrl().has_value());
        // The profile now holds the address; the wait gives the photo load time to fail.
        QTest::qWait(300);
        QVERIFY(!panel->avatar()->showsPhoto());
        QCOMPARE(panel->avatar()->initial(), QStringLiteral("A"));
    }

    void externalPages_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("snack");
        QTest::newRow("terms open") << "Terms & Conditions" << true << "/terms"
                                    << "";
        QTest::newRow("terms fail") << "Terms & Conditions" << false << "/terms"
                                    << "Could not open terms & conditions";
        QTest::newRow("privacy fail") << "Privacy Policy" << false << "/privacy"
                                      << "Could not open privacy policy";
    }

    // The maker's site is the backend's origin without "/api"; the drawer stays open.
    void externalPages()
    {
        QFETCH(QString, row);
        QFETCH(bool, succeeds);
        QFETCH(QString, path);
        QFETCH(QString, snack);
        DrawerFixture f;
        RecordingOpener opener(succeeds);
        AccountDrawer *panel = f.open();
        QVERIFY(panel);
        f.tap(panel, row);
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(f.api.backend.origin() + path)});
        QVERIFY(f.drawer->isOpen());
        QCOMPARE(f.stack->snackBars()->isShowing(), !snack.isEmpty());
        if (!snack.isEmpty()) {
            QCOMPARE(f.stack->snackBars()->current().text, snack);
            QCOMPARE(f.stack->snackBars()->current().background, AppColors::danger);
        }
    }

    void rowsOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("profile") << "My Profile";
        QTest::newRow("deletion") << "Delete Account";
    }

    // The drawer closes first, then the screen is pushed over the home page.
    void rowsOpenTheirScreens()
    {
        QFETCH(QString, row);
        DrawerFixture f;
        AccountDrawer *panel = f.open();
        QVERIFY(panel);
        f.tap(panel, row);
        QTRY_VERIFY(!f.drawer->isOpen());
        // A depth of two means the home page plus the new screen.
        QTRY_COMPARE(f.stack->depth(), 2);
        if (row == QLatin1String("My Profile"))
            QVERIFY(f.current<MyProfileScreen>());
        else
            QVERIFY(f.current<DeleteAccountScreen>());
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("backendDown");
        QTest::newRow("backend up") << false;
        QTest::newRow("backend down") << true;
    }

    // However often it is tapped: one request, the session and the profile cleared, and the
    // sign-in screen at its number step with nothing below it, also with the backend down.
    void signOut()
    {
        QFETCH(bool, backendDown);
        DrawerFixture f;
        QCoro::waitFor(ApiService::setUserData(Json{{"name", "asha"}, {"email", nullptr}}));
        f.api.backend.misbehave(kLogout,
                                backendDown ? Misbehaviour::dropped() : Misbehaviour::delayedBy(300ms));
        AccountDrawer *panel = f.open();
        QVERIFY(panel);
        // Waits until the refreshed profile has a name, so clearing it at sign-out can be
        // observed.
        QTRY_VERIFY(f.profile.value()->name().has_value());
        ListRow *row = panel->row(QStringLiteral("Sign Out"));
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(row->text(), QStringLiteral("Signing out…"));
        QVERIFY(row->trailing() != nullptr);
        // A second tap and a direct controller call while the request is in flight must not send
        // another request; one request is checked below.
        QTest::mouseClick(row, Qt::LeftButton);
        panel->controller().signOut();
        QTRY_VERIFY(f.current<SignInScreen>() != nullptr);
        // The sign-in screen replaces the home page rather than being pushed over it.
        QCOMPARE(f.stack->depth(), 1);
        QVERIFY(!f.current<SignInScreen>()->startAtUsername());
        QCOMPARE(f.api.backend.requestsTo(kLogout).size(), 1);
        QVERIFY(!QCoro::waitFor(ApiService::getToken()).has_value());
        QVERIFY(!QCoro::waitFor(ApiService::getUserData()).has_value());
        QCOMPARE(f.profile.value(), ProfileSnapshot::empty());
    }
};

// Uses a full application, because the drawer and its screens are widgets.
QTEST_MAIN(TestAccountDrawer)
#include "tst_account_drawer.moc"
