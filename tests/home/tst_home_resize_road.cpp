// The real program's window on the home screen, resized from outside in one jump, as a window
// manager does it when the user un-maximises, snaps or sets a size: from maximised to just below
// each width where the layout changes, and back, many times over. On the X11 platform the window
// lives on a private Xvfb server with openbox, and wmctrl asks the window manager as a user's tools
// do; on the offscreen platform the window's platform side is set, as a window manager's answer
// reaches the program there. The home page keeps its place across the changes: the carousel's
// card and where the page is scrolled.
#include "screens/home/home_content.h"
#include "screens/home/home_screen.h"
#include "support/program_road.h"
#include "support/x_server.h"
#include "widgets/app_nav_frame.h"
#include "widgets/showcase_card_stack.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <memory>

using namespace tamsu;
using namespace tamsu::test;

namespace {

constexpr int kTimeout = ProgramRoad::kTimeout;
constexpr int kRounds = 50;
// Both platforms get a screen of this size, so a maximised window is as wide on each.
const QSize kScreen(1600, 1000);

// How the test changes the window's size and state from outside the program.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual bool maximise(QWidget *window) = 0;
    // Leaves the maximised state and applies a size at once, as a window manager's one step.
    virtual bool jump(QWidget *window, QSize size) = 0;
    // The size the window manager grants for a request.
    virtual QSize granted(QWidget *window, QSize size) const
    {
        return size.expandedTo(window->minimumSize());
    }
};

// The user's window manager on X11 (openbox here), asked through EWMH requests by wmctrl.
class WmctrlWindowSystem : public WindowSystem {
public:
    bool maximise(QWidget *window) override
    {
        return wmctrl(window, {QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
    }
    bool jump(QWidget *window, QSize size) override
    {
        return wmctrl(window,
                      {QStringLiteral("-b"), QStringLiteral("remove,maximized_vert,maximized_horz")}) &&
               wmctrl(window, {QStringLiteral("-e"),
                               QStringLiteral("0,0,40,%1,%2").arg(size.width()).arg(size.height())});
    }

private:
    static bool wmctrl(QWidget *window, QStringList arguments)
    {
        arguments.prepend(QStringLiteral("0x") + QString::number(window->winId(), 16));
        arguments.prepend(QStringLiteral("-r"));
        arguments.prepend(QStringLiteral("-i"));
        QProcess process;
        process.start(QStringLiteral("wmctrl"), arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
};

// The offscreen platform has no window manager: the test sets the platform window's state and
// geometry, which the platform reports back to the program as a window manager's answer.
class OffscreenWindowSystem : public WindowSystem {
public:
    bool maximise(QWidget *window) override
    {
        window->windowHandle()->setWindowStates(Qt::WindowMaximized);
        return true;
    }
    bool jump(QWidget *window, QSize size) override
    {
        QWindow *handle = window->windowHandle();
        handle->setWindowStates(Qt::WindowNoState);
        handle->setGeometry(QRect(QPoint(0, 40), granted(window, size)));
        return true;
    }
};

// One jump from maximised: the size asked for, and the layout expected there.
struct Jump {
    QSize size;
    bool extendedSideNav;
    bool wideHome;
};

// Just below the wide side navigation (1200), just below the wide home page (900 beside the narrow
// side navigation), and the smallest window asked for in one step (below the minimum size, which
// the window manager keeps).
const QList<Jump> kJumps{
    {QSize(1199, 799), false, true},
    {QSize(SideNav::narrowWidth + HomeContent::wideWidth - 1, 700), false, false},
    {QSize(899, 599), false, false},
};

QString describe(HomeScreen *home)
{
    QWidget *window = home->window();
    SideNav *side = home->frame()->sideNav();
    const QRect frame = window->frameGeometry();
    return QStringLiteral("window %1x%2 (frame %7x%8)%3, side navigation %4, home page %5 wide, %6")
        .arg(window->width())
        .arg(window->height())
        .arg(window->isMaximized() ? QStringLiteral(" maximised") : QString())
        .arg(side ? (side->extended() ? QStringLiteral("extended") : QStringLiteral("narrow"))
                  : QStringLiteral("none"))
        .arg(home->content()->width())
        .arg(home->content()->isWide() ? QStringLiteral("two columns") : QStringLiteral("one column"))
        .arg(frame.width())
        .arg(frame.height());
}

// The side navigation and the home page follow the window's width.
bool laidOutFor(HomeScreen *home, bool extended, bool wide)
{
    SideNav *side = home->frame()->sideNav();
    return side && side->isVisible() && side->extended() == extended && home->content()->isVisible() &&
           home->content()->isWide() == wide &&
           home->content()->width() == home->frame()->width() - side->width();
}

} // namespace

class TestHomeResizeRoad : public QObject {
    Q_OBJECT
public:
    // The offscreen screen is as large as the X server's, so that a maximised window is wide.
    static void initMain()
    {
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
            return;
        static QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("screen.json"));
        QFile file(path);
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
            return;
        file.write(
            QStringLiteral(R"({"screens": [{"name": "road", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                .arg(kScreen.width())
                .arg(kScreen.height())
                .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toUtf8());
    }

private:
    ProgramRoad m_road;
    std::unique_ptr<WindowSystem> m_windowSystem;

    // Whether the current row runs in this process: when the process is on the row's platform.
    bool onRowPlatform()
    {
        QFETCH(QString, platform);
        if (QGuiApplication::platformName() != platform)
            return false;
        if (platform == QLatin1String("xcb"))
            m_windowSystem = std::make_unique<WmctrlWindowSystem>();
        else
            m_windowSystem = std::make_unique<OffscreenWindowSystem>();
        return true;
    }

    // A row of another platform: an X11 row asked of the offscreen test starts a private X server
    // and window manager, and runs the same row in a copy of this program there; its result is
    // the row's.
    void runElsewhere()
    {
        QFETCH(QString, platform);
        if (platform != QLatin1String("xcb"))
            QSKIP("this row runs on its own platform");
        const QString failure = runCurrentRowOnX11(
            XDrawing::widgets, QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Signs in and waits for the home page in the maximised window.
    HomeScreen *homeMaximised()
    {
        HomeScreen *home = m_road.signIn();
        if (!home || !maximise(home))
            return nullptr;
        return home;
    }

    bool maximise(HomeScreen *home)
    {
        QWidget *window = home->window();
        if (!m_windowSystem->maximise(window))
            return false;
        const QRect screen = window->screen()->availableGeometry();
        return QTest::qWaitFor(
            [&] {
                // The state comes before the size, and the frame's edges may count or not.
                return window->isMaximized() && window->frameGeometry().width() >= screen.width() &&
                       laidOutFor(home, true, true);
            },
            kTimeout);
    }

    bool jump(HomeScreen *home, const Jump &to)
    {
        QWidget *window = home->window();
        const QSize granted = m_windowSystem->granted(window, to.size);
        if (!m_windowSystem->jump(window, to.size))
            return false;
        return QTest::qWaitFor(
            [&] {
                return !window->isMaximized() && window->size() == granted &&
                       laidOutFor(home, to.extendedSideNav, to.wideHome);
            },
            kTimeout);
    }

    static QScrollBar *scrollBar(HomeScreen *home)
    {
        auto *scroll = home->content()->findChild<QScrollArea *>();
        return scroll ? scroll->verticalScrollBar() : nullptr;
    }

    static ShowcaseCardStack *deck(HomeScreen *home)
    {
        return qobject_cast<ShowcaseCardStack *>(home->content()->showcaseDeck());
    }

    // Clicks on the scroll bar's arrow at its lower end, a step down each time, until a widget's
    // centre is in view; false when it never comes.
    static bool scrollIntoView(QScrollBar *bar, QWidget *widget)
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        const QRect arrow =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
        QWidget *view = bar->parentWidget()->parentWidget();
        const auto inView = [&] {
            return view->rect().contains(widget->mapTo(view, widget->rect().center()));
        };
        while (!inView()) {
            const int before = bar->value();
            if (arrow.isEmpty() || !ProgramRoad::click(bar, arrow.center()) ||
                !QTest::qWaitFor([&] { return bar->value() > before; }, kTimeout))
                return false;
        }
        return true;
    }

    // A sideways swipe over the carousel (a trackpad's two fingers), delivered to it.
    static void swipe(QWidget *carousel, int pixels)
    {
        const QPoint at = carousel->rect().center();
        QWheelEvent event(at, carousel->mapToGlobal(at), QPoint(pixels, 0), QPoint(pixels, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(carousel, &event);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_road.prepare()); }

    void init() { m_road.begin(); }
    void cleanup()
    {
        m_road.end();
        m_windowSystem.reset();
    }

    void jumpsAcrossTheBreakpoints_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("offscreen") << QStringLiteral("offscreen");
        QTest::newRow("xcb under openbox") << QStringLiteral("xcb");
    }

    // Maximised, then one jump to just below each breakpoint and back, many rounds.
    void jumpsAcrossTheBreakpoints()
    {
        if (!onRowPlatform())
            return runElsewhere();
        HomeScreen *home = homeMaximised();
        QVERIFY2(home, "the maximised home page did not come");
        for (int round = 1; round <= kRounds; ++round) {
            for (const Jump &to : kJumps) {
                QVERIFY2(jump(home, to), qPrintable(QStringLiteral("round %1, jump to %2x%3: %4")
                                                        .arg(round)
                                                        .arg(to.size.width())
                                                        .arg(to.size.height())
                                                        .arg(describe(home))));
                QVERIFY2(
                    maximise(home),
                    qPrintable(
                        QStringLiteral("round %1, back to maximised: %2").arg(round).arg(describe(home))));
            }
        }
        // The page still answers the user.
        QVERIFY(ProgramRoad::reachable(home->content()->startButton()));
    }

    void homeKeepsItsPlace_data() { jumpsAcrossTheBreakpoints_data(); }

    // Where the user scrolled the page to and the carousel's card survive resizes within a layout
    // and across the breakpoints.
    void homeKeepsItsPlace()
    {
        if (!onRowPlatform())
            return runElsewhere();
        HomeScreen *home = homeMaximised();
        QVERIFY(home);
        const Jump column = kJumps.at(1);
        QVERIFY2(jump(home, column), qPrintable(describe(home)));
        // Held weakly: a page made anew would have deleted them.
        const QPointer<ShowcaseCardStack> cards = deck(home);
        QVERIFY(cards);
        QTRY_VERIFY_WITH_TIMEOUT(!cards->isLoading(), kTimeout);

        // The user scrolls down the one-column page with the scroll bar's arrow until the carousel
        // shows.
        const QPointer<QScrollBar> bar = scrollBar(home);
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
        QVERIFY(scrollIntoView(bar, cards));
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);

        // And swipes the carousel back a dozen pages, far from where it starts and from where its
        // autoplay can take it during the test.
        const int start = cards->page();
        QVERIFY(ProgramRoad::reachable(cards));
        swipe(cards, qRound(12 * cards->width() * 0.5));
        QTRY_VERIFY(cards->page() <= start - 11);
        QTRY_COMPARE(cards->carouselPosition(), qreal(cards->page()));
        const int card = cards->page();
        QElapsedTimer clock;
        clock.start();
        // Autoplay turns one page at every interval; a deck made anew would start over.
        const auto cardKept = [&] {
            const int turns = int(clock.elapsed() / cards->interval().count()) + 1;
            return cards->page() >= card && cards->page() <= card + turns;
        };

        // Taller within the same layout: the page stays where it was, as far as it still scrolls.
        QVERIFY2(jump(home, Jump{column.size + QSize(0, 50), false, false}), qPrintable(describe(home)));
        QVERIFY(bar && cards);
        QCOMPARE(bar->value(), std::min(scrolled, bar->maximum()));
        QVERIFY2(cardKept(), qPrintable(QString::number(cards->page())));

        // Across the breakpoints and back to the size it was scrolled at: the same place again.
        QVERIFY2(maximise(home), qPrintable(describe(home)));
        QVERIFY(bar && cards);
        QVERIFY2(cardKept(), qPrintable(QString::number(cards->page())));
        QVERIFY2(jump(home, column), qPrintable(describe(home)));
        QVERIFY(bar && cards);
        QVERIFY2(cardKept(), qPrintable(QString::number(cards->page())));
        QTRY_COMPARE(bar->value(), scrolled);
    }
};

QTEST_MAIN(TestHomeResizeRoad)
#include "tst_home_resize_road.moc"
