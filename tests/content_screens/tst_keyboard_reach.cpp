// Every screen reached from home, walked with Tab: each control it shows (a button, a field, or
// any widget that shows a hand pointer because it takes clicks) is reached, the focus stays on
// the screen, and each control has a name for a screen reader.
#include "content_fixture.h"

#include "screens/account_deletion/delete_account_screen.h"
#include "screens/account_drawer/account_drawer.h"
#include "screens/home/home_screen.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/profile/my_profile_screen.h"
#include "studio/phone/pc_link.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/phone/send_to_phone_session.h"
#include "support/fake_cookie_source.h"
#include "support/fake_relay.h"
#include "support/scoped_env.h"
#include "support/shared_file_record.h"
#include "ui/end_drawer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// One value for each row of the tab test below. The switch in that test builds the matching screen
// for each value.
enum class Screen {
    homeOnPhone,
    library,
    notifications,
    profile,
    accountDrawer,
    accountDeletion,
    sendToPhone
};

// The widgets of a screen that the user acts on.
QList<QWidget *> controls(QWidget *root)
{
    // Collects every descendant widget of root, not just its direct children, and keeps those that
    // count as controls.
    QList<QWidget *> found;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const bool control =
            qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
            (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
        // Hidden or disabled widgets are skipped, because Tab cannot land on them.
        if (control && w->isVisible() && w->isEnabled())
            found << w;
    }
    return found;
}

// Gives the class name and object name, used in failure messages to say which widget went wrong.
QString describe(QWidget *w)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Returns an empty name when Qt gives no accessibility interface for the widget, so such a widget
// fails the name check.
QString accessibleName(QWidget *w)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// Encodes a small 8x8 red PNG in memory to serve as the image content of a shared file in the Send
// to phone dialog.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Registers Screen with Qt's metatype system so that addColumn<Screen> and QFETCH can carry it.
Q_DECLARE_METATYPE(Screen)

class TestKeyboardReach : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("home with the bottom bar") << Screen::homeOnPhone;
        QTest::newRow("library") << Screen::library;
        QTest::newRow("notifications") << Screen::notifications;
        QTest::newRow("my profile") << Screen::profile;
        QTest::newRow("account drawer") << Screen::accountDrawer;
        QTest::newRow("account deletion") << Screen::accountDeletion;
        QTest::newRow("Send to phone") << Screen::sendToPhone;
    }

    void tabReachesEveryControl()
    {
        QFETCH(Screen, screen);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The 420-pixel width is used only for the home row, the one named for its bottom bar. All
        // other screens get 1200 pixels.
        ContentFixture f(screen == Screen::homeOnPhone ? QSize(420, 860) : QSize(1200, 860));
        FakeCookieSource cookies;
        FakeRelay relay;
        // ScopedEnv points TAMSU_RELAY at the fake relay for the length of this test.
        ScopedEnv relayAddress("TAMSU_RELAY", relay.base().toUtf8());
        // Kept in a unique_ptr so that the guard below can destroy the dialog at a point it
        // controls.
        std::unique_ptr<SendToPhoneDialog> dialog;
        // The dialog's phone link ends with the dialog, before the relay goes.
        const auto linkEnds = qScopeGuard([&dialog] {
            if (!dialog)
                return;
            // The weak_ptr is taken before the reset, because once the dialog is gone there is no
            // way left to reach the link and watch it end.
            const std::weak_ptr<PcLink> link = dialog->session().link();
            dialog.reset();
            // A link still running here shows as a leak at exit.
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&link] { return link.expired(); }, 10000);
        });
        QWidget *root = nullptr;
        switch (screen) {
        case Screen::homeOnPhone:
            root = f.open(new HomeScreen(QStringLiteral("Asha Rao"), AccountScreenTiming{}, &cookies));
            break;
        case Screen::library:
            root = f.open(new LibraryScreen);
            break;
        case Screen::notifications:
            root = f.open(new NotificationsScreen);
            break;
        case Screen::profile:
            root = f.open(new MyProfileScreen);
            break;
        case Screen::accountDrawer: {
            // The drawer builds its content through the given factory. After open, its panel is
            // the root that Tab must stay inside.
            auto *drawer =
                new EndDrawer(f.home, [] { return new AccountDrawer(QStringLiteral("Asha Rao")); });
            drawer->open();
            root = drawer->panel();
            break;
        }
        case Screen::accountDeletion:
            root = f.open(new DeleteAccountScreen);
            break;
        case Screen::sendToPhone:
            // The dialog gets two shared files, an image and a text file, and a real folder path,
            // so the screen has files to show.
            dialog = std::make_unique<SendToPhoneDialog>(
                nullptr, QStringLiteral("tok"),
                SharedFiles{
                    sharedFileRecord(QStringLiteral("red.png"), pngBytes(), QStringLiteral("image/png")),
                    sharedFileRecord(QStringLiteral("notes.txt"), "notes", QStringLiteral("text/plain"))},
                folder.path());
            dialog->resize(1040, 680);
            dialog->show();
            dialog->activateWindow();
            // Key clicks only move focus inside an active window, so the test waits for the dialog
            // to become active.
            QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
            root = dialog.get();
            break;
        }
        QVERIFY(root);
        // What the screen loads (the profile, the inbox, the folder) has come and is shown.
        QTest::qWait(500);
        const QList<QWidget *> wanted = controls(root);
        // A screen that shows no controls fails the test here, instead of passing with nothing to
        // check.
        QVERIFY(!wanted.isEmpty());

        QSet<QWidget *> reached;
        // Presses Tab three times per control plus five. For example, 6 controls give 23 presses,
        // enough to go round the screen more than once and see that focus wraps without leaving
        // it.
        for (int press = 0; press < 3 * wanted.size() + 5; ++press) {
            QWidget *focus = QApplication::focusWidget();
            // The key is sent to whichever widget holds focus. If nothing does, it goes to the
            // root.
            QTest::keyClick(focus ? focus : root, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            // After every press, focus must sit on root or inside it. A single press that sends
            // focus elsewhere fails the test.
            QVERIFY2(focus && (focus == root || root->isAncestorOf(focus)),
                     qPrintable(focus ? describe(focus) + QStringLiteral(" took the focus off the screen")
                                      : QStringLiteral("nothing has the focus")));
            reached << focus;
        }
        // Each control collected earlier must have held focus at some point and must have a
        // non-empty accessible name.
        for (QWidget *control : wanted) {
            QVERIFY2(reached.contains(control),
                     qPrintable(describe(control) + QStringLiteral(" is not reached")));
            QVERIFY2(!accessibleName(control).isEmpty(),
                     qPrintable(describe(control) + QStringLiteral(" has no name")));
        }
    }
};

// QTEST_MAIN creates the application and runs every private slot of this class as a test.
QTEST_MAIN(TestKeyboardReach)
#include "tst_keyboard_reach.moc"
