// The home screen by keyboard in the real program's window on a private Xvfb server with openbox:
// every key goes through the X server (xdotool), as a desktop user presses it. The sign-in's
// number field takes the digits at once; Tab and Shift+Tab walk the home screen's controls in
// reading order, each with its name; the control with the keyboard's focus shows a ring that
// stands out from its surroundings, and a click shows none; Return and Space open what a click
// opens; the arrow keys move within the navigation and turn the showcase.
#include "platform/web/web_graphics.h"
#include "screens/account_drawer/account_drawer.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "screens/in_app_browser/in_app_webview_screen.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "support/ink_contrast.h"
#include "support/program_road.h"
#include "support/x_input.h"
#include "support/x_server.h"
#include "widgets/showcase_card_stack.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <utility>

using namespace tamsu;
using namespace tamsu::test;

namespace {

constexpr int kTimeout = ProgramRoad::kTimeout;

// The home screen's controls in reading order: the side navigation down the left edge (its Create
// waits for a Google session and, disabled, is passed over), then the page from its top bar to
// the showcase.
const QStringList kReadingOrder{
    QStringLiteral("sideItemHome"), QStringLiteral("sideItemLibrary"), QStringLiteral("sideItemAlerts"),
    QStringLiteral("homeBell"),     QStringLiteral("homeAvatar"),      QStringLiteral("startButton"),
    QStringLiteral("googleButton"), QStringLiteral("showcaseDeck"),
};

double contrast(QRgb a, QRgb b)
{
    const double one = luminance(a);
    const double two = luminance(b);
    return (std::max(one, two) + 0.05) / (std::min(one, two) + 0.05);
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

enum class Opens { studio, googlePage, notifications, accountDrawer, library };

} // namespace

Q_DECLARE_METATYPE(Opens)

class TestKeyboardRoad : public QObject {
    Q_OBJECT
public:
    static void initMain() { deferWebGraphics(); }

private:
    ProgramRoad m_road;

    // Each row runs in a copy of this program on the private desktop; there the row runs itself.
    bool onDesktop() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    void runOnDesktop()
    {
        const QString failure = runCurrentRowOnX11(XDrawing::openGl);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The shown widget of this name in the program's window.
    QWidget *shown(const QString &name) const
    {
        const QList<QWidget *> all = m_road.window()->findChildren<QWidget *>(name);
        const auto it = std::find_if(all.begin(), all.end(), [](QWidget *w) { return w->isVisible(); });
        return it == all.end() ? nullptr : *it;
    }

    static QString focusName()
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    // Presses keys and waits for the keyboard's focus to move; false when it stays.
    static bool pressMovingFocus(const QString &keys)
    {
        const QPointer<QWidget> before = QApplication::focusWidget();
        return xKey(keys) && QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000);
    }

    // Presses Tab until the named control has the focus, at most a round of the page.
    bool tabTo(const QString &name)
    {
        for (int presses = 0; presses <= 2 * int(kReadingOrder.size()); ++presses) {
            if (focusName() == name)
                return true;
            if (!pressMovingFocus(QStringLiteral("Tab")))
                return false;
        }
        return focusName() == name;
    }

    // The home screen with its window on the desktop holding the keyboard, the Google button
    // shown and the studio's address known (Start opens the studio then).
    HomeScreen *home()
    {
        HomeScreen *screen = m_road.signIn();
        if (!screen || !QTest::qWaitFor(
                           [&] {
                               return QGuiApplication::focusWindow() == m_road.window()->windowHandle() &&
                                      screen->content()->googleButton() && shown(kReadingOrder.first()) &&
                                      !screen->controller().studioUrl().isEmpty();
                           },
                           kTimeout)) {
            qWarning() << "home not ready: focus window" << QGuiApplication::focusWindow() << "Google button"
                       << (screen ? screen->content()->googleButton() : nullptr) << "side navigation"
                       << shown(kReadingOrder.first());
            return nullptr;
        }
        return screen;
    }

    // The screen's pixels over a widget and a margin around it, as the X server has them.
    static QImage grab(QWidget *widget, int margin)
    {
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0)) - QPoint(margin, margin);
        return widget->screen()
            ->grabWindow(0, origin.x(), origin.y(), widget->width() + 2 * margin,
                         widget->height() + 2 * margin)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The share of lines across the widget's four edges (the middle half of each side) where a
    // ring shows: within the 5 pixels inside the edge lies a pixel that differs from the unfocused
    // look by 3:1 and from the surroundings 2 pixels outside the edge by 3:1 as well. The worst
    // side counts.
    static double ringShare(const QImage &before, const QImage &after, int margin)
    {
        const int width = before.width() - 2 * margin;
        const int height = before.height() - 2 * margin;
        struct Side {
            QPoint start;  // first edge pixel of the side's middle half
            QPoint along;  // step along the side
            QPoint inward; // step into the widget
            int length;
        };
        const QList<Side> sides{
            {QPoint(margin + width / 4, margin), QPoint(1, 0), QPoint(0, 1), width / 2},
            {QPoint(margin + width / 4, margin + height - 1), QPoint(1, 0), QPoint(0, -1), width / 2},
            {QPoint(margin, margin + height / 4), QPoint(0, 1), QPoint(1, 0), height / 2},
            {QPoint(margin + width - 1, margin + height / 4), QPoint(0, 1), QPoint(-1, 0), height / 2},
        };
        double worst = 1;
        for (const Side &side : sides) {
            int ringed = 0;
            for (int i = 0; i < side.length; ++i) {
                const QPoint edge = side.start + side.along * i;
                const QRgb outside = after.pixel(edge - side.inward * 3);
                for (int depth = 0; depth < 5; ++depth) {
                    const QPoint at = edge + side.inward * depth;
                    if (contrast(after.pixel(at), before.pixel(at)) >= 3 &&
                        contrast(after.pixel(at), outside) >= 3) {
                        ++ringed;
                        break;
                    }
                }
            }
            worst = std::min(worst, side.length ? double(ringed) / side.length : 0.0);
        }
        return worst;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (onDesktop())
            QVERIFY(m_road.prepare());
    }
    void init()
    {
        if (onDesktop())
            m_road.begin();
    }
    void cleanup()
    {
        if (onDesktop())
            m_road.end();
    }

    // The number field has the keyboard when sign-in shows, and the first code box when the code
    // step shows: the user types without Tab.
    void signInTakesDigitsWithoutTab()
    {
        if (!onDesktop())
            return runOnDesktop();
        m_road.launch();
        SignInScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = m_road.current<SignInScreen>()), kTimeout);
        auto *mobile = screen->findChild<QLineEdit *>(QStringLiteral("mobileField"));
        QVERIFY(mobile);
        QTRY_VERIFY_WITH_TIMEOUT(mobile->isVisible() && !m_road.pages()->isAnimating() &&
                                     QGuiApplication::focusWindow() == m_road.window()->windowHandle(),
                                 kTimeout);
        QVERIFY(xType(QStringLiteral("9876543210")));
        QTRY_COMPARE_WITH_TIMEOUT(QString(mobile->text()).remove(QLatin1Char(' ')),
                                  QStringLiteral("9876543210"), 10000);
        QVERIFY(xKey(QStringLiteral("Return")));
        auto *firstBox = screen->findChild<QLineEdit *>(QStringLiteral("otpBox0"));
        QVERIFY(firstBox);
        QTRY_VERIFY_WITH_TIMEOUT(firstBox->isVisible() && firstBox->hasFocus(), kTimeout);
        QVERIFY(xType(QStringLiteral("123456")));
        QVERIFY(m_road.waitFor<HomeScreen>());
    }

    // Tab walks every control of the home screen in reading order and comes round again; Shift+Tab
    // walks back. Each control has a name for a screen reader.
    void tabWalksHomeInReadingOrder()
    {
        if (!onDesktop())
            return runOnDesktop();
        QVERIFY(home());
        QStringList walked;
        for (int press = 0; press <= kReadingOrder.size(); ++press) {
            QVERIFY2(pressMovingFocus(QStringLiteral("Tab")), qPrintable(walked.join(u", ")));
            walked << focusName();
            QVERIFY2(!accessibleName(QApplication::focusWidget()).isEmpty(), qPrintable(focusName()));
        }
        QCOMPARE(walked, kReadingOrder + QStringList{kReadingOrder.first()});

        QStringList back;
        for (int press = 0; press < kReadingOrder.size(); ++press) {
            QVERIFY2(pressMovingFocus(QStringLiteral("shift+Tab")), qPrintable(back.join(u", ")));
            back.prepend(focusName());
        }
        QCOMPARE(back, kReadingOrder);
    }

    void focusRingStandsOut_data()
    {
        QTest::addColumn<QString>("control");
        for (const char *name : {"sideItemHome", "homeBell", "homeAvatar", "startButton", "googleButton"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // A control reached by Tab shows a ring of 3:1 against its unfocused look and its
    // surroundings; the same control given the focus by a click looks as before.
    void focusRingStandsOut()
    {
        if (!onDesktop())
            return runOnDesktop();
        QFETCH(QString, control);
        QVERIFY(home());
        QWidget *widget = shown(control);
        QVERIFY(widget);
        constexpr int margin = 4;
        // Once the page has settled: two looks a moment apart are the same.
        QImage unfocused = grab(widget, margin);
        QTRY_VERIFY_WITH_TIMEOUT(std::exchange(unfocused, grab(widget, margin)) == unfocused, kTimeout);

        QVERIFY(tabTo(control));
        QImage focused;
        QTRY_VERIFY2_WITH_TIMEOUT(ringShare(unfocused, focused = grab(widget, margin), margin) >= 0.9,
                                  qPrintable(QStringLiteral("ring on %1 of the worst side's lines")
                                                 .arg(ringShare(unfocused, focused, margin))),
                                  10000);

        if (control != QLatin1String("sideItemHome"))
            return;
        // Home opens nothing on the home screen: a click gives it the focus, and no ring. Its look
        // without the focus is taken once the ring has gone with Tab.
        QVERIFY(pressMovingFocus(QStringLiteral("Tab")));
        QTRY_VERIFY_WITH_TIMEOUT(ringShare(unfocused, grab(widget, margin), margin) == 0, 10000);
        const QImage plain = grab(widget, 0);
        QVERIFY(xClick(widget->mapToGlobal(widget->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus(), 10000);
        // A ring, were it to come, comes with the repaint that the focus change asks for.
        QTest::qWait(200);
        QCOMPARE(grab(widget, 0), plain);
    }

    void keysOpenWhatAClickOpens_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Opens>("opens");
        QTest::newRow("Start by Return")
            << QStringLiteral("startButton") << QStringLiteral("Return") << Opens::studio;
        QTest::newRow("Google by space")
            << QStringLiteral("googleButton") << QStringLiteral("space") << Opens::googlePage;
        QTest::newRow("bell by Return")
            << QStringLiteral("homeBell") << QStringLiteral("Return") << Opens::notifications;
        QTest::newRow("avatar by Return")
            << QStringLiteral("homeAvatar") << QStringLiteral("Return") << Opens::accountDrawer;
        QTest::newRow("Library by Return")
            << QStringLiteral("sideItemLibrary") << QStringLiteral("Return") << Opens::library;
        QTest::newRow("Alerts by space")
            << QStringLiteral("sideItemAlerts") << QStringLiteral("space") << Opens::notifications;
    }

    void keysOpenWhatAClickOpens()
    {
        if (!onDesktop())
            return runOnDesktop();
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(Opens, opens);
        HomeScreen *screen = home();
        QVERIFY(screen);
        QVERIFY(tabTo(control));
        QVERIFY(xKey(key));
        switch (opens) {
        case Opens::studio:
            QTRY_COMPARE_WITH_TIMEOUT(screen->shownPage(), int(HomeController::studioPage), kTimeout);
            break;
        case Opens::googlePage:
            QVERIFY(m_road.waitFor<InAppWebViewScreen>());
            break;
        case Opens::notifications:
            QVERIFY(m_road.waitFor<NotificationsScreen>());
            break;
        case Opens::library:
            QVERIFY(m_road.waitFor<LibraryScreen>());
            break;
        case Opens::accountDrawer:
            QTRY_VERIFY_WITH_TIMEOUT(m_road.window()->findChild<AccountDrawer *>() &&
                                         m_road.window()->findChild<AccountDrawer *>()->isVisible(),
                                     kTimeout);
            break;
        }
    }

    // Up and Down move along the side navigation and come round; Left and Right turn the
    // showcase a card at a time.
    void arrowsMoveWithinNavigationAndShowcase()
    {
        if (!onDesktop())
            return runOnDesktop();
        HomeScreen *screen = home();
        QVERIFY(screen);
        QVERIFY(tabTo(QStringLiteral("sideItemHome")));
        QVERIFY(pressMovingFocus(QStringLiteral("Down")));
        QCOMPARE(focusName(), QStringLiteral("sideItemLibrary"));
        QVERIFY(pressMovingFocus(QStringLiteral("Down")));
        QCOMPARE(focusName(), QStringLiteral("sideItemAlerts"));
        // Round to the first: Create, disabled, is passed over.
        QVERIFY(pressMovingFocus(QStringLiteral("Down")));
        QCOMPARE(focusName(), QStringLiteral("sideItemHome"));
        QVERIFY(pressMovingFocus(QStringLiteral("Up")));
        QCOMPARE(focusName(), QStringLiteral("sideItemAlerts"));

        auto *deck = qobject_cast<ShowcaseCardStack *>(screen->content()->showcaseDeck());
        QVERIFY(deck);
        QTRY_VERIFY_WITH_TIMEOUT(!deck->isLoading(), kTimeout);
        QVERIFY(tabTo(QStringLiteral("showcaseDeck")));
        // The showcase holds still while it has the keyboard: only the keys turn it.
        QTRY_VERIFY(!deck->isAutoplaying());
        QTRY_COMPARE(deck->carouselPosition(), qreal(deck->page()));
        const int page = deck->page();
        QVERIFY(xKey(QStringLiteral("Right")));
        QTRY_COMPARE(deck->page(), page + 1);
        QVERIFY(xKey(QStringLiteral("Left")));
        QVERIFY(xKey(QStringLiteral("Left")));
        QTRY_COMPARE(deck->page(), page - 1);
        QTRY_COMPARE(deck->carouselPosition(), qreal(page - 1));
        QCOMPARE(focusName(), QStringLiteral("showcaseDeck"));
        QVERIFY(pressMovingFocus(QStringLiteral("Tab")));
        QTRY_VERIFY(deck->isAutoplaying());
    }
};

// Run with a "function:row" argument, as the copy on the X server is.
QTEST_MAIN(TestKeyboardRoad)
#include "tst_keyboard_road.moc"
