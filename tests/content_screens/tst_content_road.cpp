// The content screens' road through the real program's window and the application's entry,
// against the fake backend over real HTTP on 127.0.0.1 and real files in a temporary Documents
// folder, driven by mouse and key events: sign in; the account drawer from the avatar, My Profile,
// a new first name saved and seen in the home greeting; the library, one image deleted through
// selection and the dialog; the notifications from the bell, one marked read; and the account
// deleted from the drawer, landing on the sign-in screen alone with the token gone.
#include "platform/folders.h"
#include "platform/web/web_graphics.h"
#include "screens/account_deletion/delete_account_screen.h"
#include "screens/account_drawer/account_drawer.h"
#include "screens/home/home_content.h"
#include "screens/library/library_controller.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_preview.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/profile/my_profile_screen.h"
#include "support/image_files.h"
#include "support/program_road.h"
#include "ui/alert_dialog.h"
#include "ui/snack_bar.h"
#include "widgets/app_bottom_nav.h"
#include "widgets/app_nav_frame.h"
#include "widgets/content_widgets.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tamsu;
using namespace tamsu::test;

namespace {

constexpr int kTimeout = ProgramRoad::kTimeout;

// The shown button of the home page's navigation (bottom bar or side navigation) with a label.
QAbstractButton *navigationButton(HomeScreen *home, const QString &label)
{
    for (QAbstractButton *button : home->findChildren<QAbstractButton *>()) {
        const bool destination = qobject_cast<NavItem *>(button) || qobject_cast<SideNavItem *>(button);
        if (destination && button->text() == label && button->isVisible())
            return button;
    }
    return nullptr;
}

// The action of the dialog on top with this label, once the dialog has come.
QWidget *dialogAction(ProgramRoad &road, const QString &title, const QString &label)
{
    AlertDialog *dialog = road.waitFor<AlertDialog>();
    if (!dialog || dialog->alert().title != title)
        return nullptr;
    for (int i = 0; i < dialog->alert().actions.size(); ++i) {
        if (dialog->alert().actions.at(i).label == label)
            return dialog->actionButtons().at(i);
    }
    return nullptr;
}

// Opens the account drawer from the avatar and answers it once it has slid in.
AccountDrawer *openDrawer(HomeScreen *home)
{
    if (!ProgramRoad::click(home->content()->avatar()))
        return nullptr;
    AccountDrawer *drawer = nullptr;
    QTest::qWaitFor([&] { return (drawer = home->findChild<AccountDrawer *>()) != nullptr; }, kTimeout);
    return drawer;
}

QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

} // namespace

class TestContentRoad : public QObject {
    Q_OBJECT
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    static void initMain() { deferWebGraphics(); }

private:
    ProgramRoad m_road;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_road.prepare());
        // The program resolves its folders from the desktop's user-dirs file.
        QCOMPARE(Folders::instance().documents(), std::optional<QString>(m_road.documents()));
    }

    void init() { m_road.begin(); }
    void cleanup() { m_road.end(); }

    void profileLibraryNotificationsAndAccountDeletion()
    {
        FakeBackend &backend = m_road.api().backend;
        const qint64 welcome =
            backend.addNotification({0, QStringLiteral("Welcome"), QStringLiteral("Hello"),
                                     QStringLiteral("campaign"), QStringLiteral("1h"), true});
        backend.addNotification({0, QStringLiteral("New looks"), QStringLiteral("Fresh styles"),
                                 QStringLiteral("auto_awesome"), QStringLiteral("2h"), true});

        HomeScreen *home = m_road.signIn();
        QVERIFY(home);
        QTRY_VERIFY(home->content()->welcomeText().contains(QStringLiteral("Asha")));

        // ---- My Profile from the drawer: a new first name, saved and greeted ----
        AccountDrawer *drawer = openDrawer(home);
        QVERIFY(drawer);
        QVERIFY(ProgramRoad::click(drawer->row(QStringLiteral("My Profile"))));
        auto *profile = m_road.waitFor<MyProfileScreen>();
        QVERIFY(profile);
        QTRY_COMPARE_WITH_TIMEOUT(profile->firstNameField()->text(), QStringLiteral("Asha"), kTimeout);
        QCOMPARE(profile->emailField()->text(), QStringLiteral("asha@example.in"));
        QVERIFY(ProgramRoad::click(profile->firstNameField()));
        QTest::keyClick(profile->firstNameField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(profile->firstNameField(), QStringLiteral("  Meera "));
        backend.clearRequests();
        QVERIFY(ProgramRoad::click(profile->saveButton()));
        QCOMPARE(m_road.waitFor<HomeScreen>(), home);
        QCOMPARE(m_road.pages()->depth(), 1);
        const std::optional<FakeBackend::Request> saved =
            backend.lastRequestTo(QStringLiteral("/auth/profile"));
        QVERIFY(saved);
        QCOMPARE(saved->method, QByteArray("POST"));
        QVERIFY(saved->header("Content-Type").startsWith("multipart/form-data"));
        QCOMPARE(backend.user(m_road.api().userId)->firstName, QStringLiteral("Meera"));
        QCOMPARE(backend.user(m_road.api().userId)->lastName, QStringLiteral("Rao"));
        QTRY_VERIFY(home->content()->welcomeText().contains(QStringLiteral("Meera")));
        QVERIFY(!home->content()->welcomeText().contains(QStringLiteral("Asha")));
        QCOMPARE(home->content()->avatar()->initial(), QStringLiteral("M"));

        // ---- the library: real files, one deleted through selection and the dialog ----
        const QString tamsu = m_road.documents() + QStringLiteral("/Tamsu");
        QVERIFY(QDir().mkpath(tamsu));
        const QDateTime now = QDateTime::currentDateTime();
        const QString oldest = writeImageFile(tamsu, QStringLiteral("oldest.jpg"), QSize(64, 48), Qt::red);
        const QString middle = writeImageFile(tamsu, QStringLiteral("middle.PNG"), QSize(64, 48), Qt::green);
        const QString newest = writeImageFile(tamsu, QStringLiteral("newest.jpeg"), QSize(48, 64), Qt::blue);
        const QString other = writeFile(tamsu, QStringLiteral("notes.txt"), "not an image");
        QVERIFY(setModified(oldest, now.addSecs(-300)));
        QVERIFY(setModified(middle, now.addSecs(-200)));
        QVERIFY(setModified(newest, now.addSecs(-100)));

        QVERIFY(ProgramRoad::click(navigationButton(home, QStringLiteral("Library"))));
        auto *library = m_road.waitFor<LibraryScreen>();
        QVERIFY(library);
        QTRY_COMPARE_WITH_TIMEOUT(library->body(), LibraryScreen::Body::grid, kTimeout);
        LibraryGrid *grid = library->grid();
        QCOMPARE(fileNames(grid->files()),
                 QStringList({QStringLiteral("newest.jpeg"), QStringLiteral("middle.PNG"),
                              QStringLiteral("oldest.jpg")}));
        QCOMPARE(library->countText(), QStringLiteral("3 files"));
        QCOMPARE(library->pathText(), tamsu);

        // A tap opens the preview on that image; its close button comes back.
        QVERIFY(ProgramRoad::click(grid->viewport(), grid->tileRect(0).center().toPoint()));
        auto *preview = m_road.waitFor<LibraryPreview>();
        QVERIFY(preview);
        QCOMPARE(preview->counterText(), QStringLiteral("1 / 3"));
        QVERIFY(ProgramRoad::click(preview->closeButton()));
        QCOMPARE(m_road.waitFor<LibraryScreen>(), library);

        // A long press selects the middle image; Delete asks, and "Delete" removes that file only.
        const QPoint middleTile = grid->tileRect(1).center().toPoint();
        QVERIFY(ProgramRoad::reachable(grid->viewport(), middleTile));
        QSignalSpy longPressed(grid, &LibraryGrid::tileLongPressed);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, middleTile);
        QVERIFY(longPressed.wait(kTimeout));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, middleTile);
        QCOMPARE(library->title(), QStringLiteral("1 selected"));
        QCOMPARE(library->controller().selected(), QStringList{middle});
        QVERIFY(ProgramRoad::click(library->deleteButton()));
        QVERIFY(ProgramRoad::click(
            dialogAction(m_road, QStringLiteral("Delete 1 image?"), QStringLiteral("Delete"))));
        QCOMPARE(m_road.waitFor<LibraryScreen>(), library);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(middle), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(fileNames(grid->files()),
                                  QStringList({QStringLiteral("newest.jpeg"), QStringLiteral("oldest.jpg")}),
                                  kTimeout);
        QCOMPARE(library->countText(), QStringLiteral("2 files"));
        QCOMPARE(library->title(), QStringLiteral("Tamsu folder"));
        for (const QString &kept : {oldest, newest, other})
            QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
        QVERIFY(ProgramRoad::click(library->leadingButton()));
        QCOMPARE(m_road.waitFor<HomeScreen>(), home);

        // ---- the notifications from the bell: one marked read ----
        QVERIFY(ProgramRoad::click(home->content()->bellButton()));
        auto *inbox = m_road.waitFor<NotificationsScreen>();
        QVERIFY(inbox);
        QTRY_COMPARE_WITH_TIMEOUT(inbox->bodyState(), NotificationsScreen::BodyState::list, kTimeout);
        QCOMPARE(inbox->tiles().size(), 2);
        QCOMPARE(inbox->tiles().at(0)->item().title, QStringLiteral("Welcome"));
        QVERIFY(inbox->tiles().at(0)->item().unread);
        QVERIFY(ProgramRoad::click(inbox->tiles().at(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->tiles().at(0)->item().unread, kTimeout);
        QVERIFY(backend.lastRequestTo(QStringLiteral("/notifications/%1/read").arg(welcome)));
        QVERIFY(!backend.notifications().at(0).unread);
        QVERIFY(inbox->tiles().at(1)->item().unread);
        QVERIFY(backend.notifications().at(1).unread);
        QVERIFY(ProgramRoad::click(inbox->findChild<QWidget *>(QStringLiteral("backButton"))));
        QCOMPARE(m_road.waitFor<HomeScreen>(), home);

        // ---- account deletion from the drawer ----
        drawer = openDrawer(home);
        QVERIFY(drawer);
        QVERIFY(ProgramRoad::click(drawer->row(QStringLiteral("Delete Account"))));
        auto *deletion = m_road.waitFor<DeleteAccountScreen>();
        QVERIFY(deletion);
        QVERIFY(ProgramRoad::click(deletion->confirmField()));
        QTest::keyClicks(deletion->confirmField(), QStringLiteral("delete"));
        QVERIFY(ProgramRoad::click(deletion->deleteButton()));
        QVERIFY(ProgramRoad::click(
            dialogAction(m_road, QStringLiteral("Final Confirmation"), QStringLiteral("Delete Forever"))));
        auto *signIn = m_road.waitFor<SignInScreen>();
        QVERIFY(signIn);
        QCOMPARE(m_road.pages()->depth(), 1);
        const std::optional<FakeBackend::Request> deleted =
            backend.lastRequestTo(QStringLiteral("/auth/delete-account"));
        QVERIFY(deleted);
        QCOMPARE(deleted->json().value("confirmation", std::string()), std::string("DELETE"));
        QVERIFY(!backend.user(m_road.api().userId));
        QVERIFY(!m_road.api().stores.secure.contains(QStringLiteral("auth_token")));
        SnackBarController *snacks = m_road.pages()->snackBars();
        QVERIFY(snacks->isShowing());
        QCOMPARE(snacks->current().text, QStringLiteral("Account deleted successfully"));
    }
};

QTEST_MAIN(TestContentRoad)
#include "tst_content_road.moc"
