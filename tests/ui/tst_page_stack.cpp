/*
 * Tests the PageStack widget: pages and modal routes pushed and popped, the results their routes
 * yield, back handling, dialog and sheet layout, and the snapshots and overlay that paint
 * transitions. Each test gets a fresh 800×600 stack from init(), shown and exposed so that grabs
 * paint real pixels, and cleanup() deletes it. Route results are collected by coroutines that
 * write into shared optionals, which the tests poll with QTRY_VERIFY because awaiting code resumes
 * in a later turn of the event loop. Transitions are either cut short with finishTransition() or
 * inspected through the TransitionOverlay that transitionStarted carries, by setting its progress
 * and grabbing it.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/alert_dialog.h"
#include "ui/back_guard.h"
#include "ui/bottom_sheet_frame.h"
#include "ui/modal_layer.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "ui/transition_overlay.h"
#include "ui/widget_snapshot.h"

#include <QPushButton>

// Lets PageTransition be a data column and be read back with QFETCH in the data-driven tests.
Q_DECLARE_METATYPE(tamsu::PageTransition)

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// A page of one colour.
QWidget *colorPage(const QColor &color)
{
    // The caller owns the new widget until it is handed to the stack or parented.
    auto *page = new QWidget;
    // With auto-fill on and the Window colour set, the whole rectangle paints in one colour, which
    // the pixel checks rely on.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, color);
    page->setPalette(p);
    return page;
}

// Dialog content of a fixed size and colour.
QWidget *box(const QColor &color, QSize size = QSize(200, 100))
{
    // A fixed size makes the dialog's place exact: 200×100 centred in 800×600 spans x 300–500 and
    // y 250–350.
    QWidget *w = colorPage(color);
    w->setFixedSize(size);
    return w;
}

// Records what a route yields; stays unset until the route completes.
QCoro::Task<> capture(Route *route, std::shared_ptr<std::optional<QVariant>> out)
{
    *out = co_await route->result();
}

// Starts the capture without awaiting it; the shared pointer keeps the slot alive for both the
// coroutine and the test, whichever is done last.
std::shared_ptr<std::optional<QVariant>> watch(Route *route)
{
    auto out = std::make_shared<std::optional<QVariant>>();
    capture(route, out);
    return out;
}

// The outer optional is set once the route completes; the inner one stays empty when the route
// ends without a result or with one that is not a bool.
QCoro::Task<> captureBool(Route *route, std::shared_ptr<std::optional<std::optional<bool>>> out)
{
    *out = co_await route->resultAs<bool>();
}

// Press and release at the same point, in the widget's own coordinates, so a button there counts
// one click.
void click(QWidget *w, QPoint pos)
{
    QTest::mousePress(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

// grab() renders the widget with its children, so grabbing the stack includes barriers, dialogs
// and overlays above the page.
QColor pixel(QWidget *w, QPoint pos)
{
    return w->grab().toImage().pixelColor(pos);
}

// A page of one colour that counts how often it is painted.
class CountingPage : public QWidget {
public:
    // Paints itself in paintEvent instead of using auto-fill, so each repaint can be counted.
    explicit CountingPage(const QColor &color)
        : m_color(color)
    {
    }
    // Public so a test can compare the count before and after an action to prove the page was not
    // painted again.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        // Fills the full rectangle on every paint, so a grab of the page is one solid colour.
        QPainter(this).fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

// A page filled by a button: a click anywhere on it is counted by the button.
QPushButton *buttonPage(const QColor &color)
{
    // A flat button gives a page whose clicked signal reports any click that reaches it.
    auto *button = new QPushButton;
    button->setFlat(true);
    button->setAutoFillBackground(true);
    QPalette p = button->palette();
    // Both the Button and Window roles are set so the flat button paints as a solid page in either
    // role.
    p.setColor(QPalette::Button, color);
    p.setColor(QPalette::Window, color);
    button->setPalette(p);
    return button;
}

// A page of one colour with a coloured child square at (100, 100), 200 wide; the child has a
// native window when asked.
QWidget *pageWithChild(const QColor &color, const QColor &childColor, bool nativeChild)
{
    QWidget *page = colorPage(color);
    QWidget *child = colorPage(childColor);
    child->setParent(page);
    child->setGeometry(100, 100, 200, 200);
    // Asking for the window id gives the child its own native window.
    if (nativeChild) {
        child->winId();
    }
    return page;
}

// Compares only red, green and blue, ignoring alpha; the default tolerance of 3 absorbs rounding
// in blended and scaled frames.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Each private slot below is one test; init() and cleanup() run around every one of them, and
// around every data row.
class TestPageStack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Empties the shared queue of preset dialog answers, so an answer left by one test cannot
        // close another test's dialog.
        PageStack::clearNextAnswers();
        m_stack = new PageStack;
        m_stack->resize(800, 600);
        m_stack->show();
        // Grabs and pixel reads only show real content once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_stack));
    }

    void cleanup()
    {
        // Deletes the stack made by init(), together with its child widgets.
        delete m_stack;
        m_stack = nullptr;
    }

    void pushAndPopShowTheTopPage()
    {
        QWidget *a = colorPage(Qt::red);
        Route *first = m_stack->push(a);
        // The first page appears at once.
        QVERIFY(!m_stack->isAnimating());
        QVERIFY(first->isCurrent());
        // A QPointer, because the popped page is deleted and the check at the end needs to see it
        // become null.
        QPointer<QWidget> b = colorPage(Qt::blue);
        Route *second = m_stack->push(b);
        // A push onto a non-empty stack runs the default transition; finishTransition() jumps it
        // to its end.
        QVERIFY(m_stack->isAnimating());
        m_stack->finishTransition();
        QCOMPARE(m_stack->depth(), 2);
        QVERIFY(second->isCurrent());
        QVERIFY(!first->isCurrent());
        QVERIFY(b->isVisible());
        QVERIFY(!a->isVisible());
        QVERIFY(m_stack->canPop());

        QVERIFY(m_stack->pop());
        QVERIFY(first->isCurrent());
        QVERIFY(a->isVisible());
        // Deletion of the popped page is deferred, hence the polling check.
        QTRY_VERIFY(b.isNull());
        // The first page stays.
        QVERIFY(!m_stack->canPop());
        QVERIFY(!m_stack->pop());
        QCOMPARE(m_stack->depth(), 1);
    }

    void pushedPageYieldsItsResultLater()
    {
        m_stack->push(colorPage(Qt::red));
        // No transition, so the route is current at once and can be popped without finishing an
        // animation.
        Route *route = m_stack->push(colorPage(Qt::blue), PageTransition::none());
        auto result = watch(route);
        auto typed = std::make_shared<std::optional<std::optional<bool>>>();
        // Two waiters on one route: the raw QVariant and the typed bool both receive the same
        // answer.
        captureBool(route, typed);
        QVERIFY(m_stack->pop(true));
        // Awaiting code resumes in a later turn, not inside pop().
        QVERIFY(!result->has_value());
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), QVariant(true));
        QTRY_VERIFY(typed->has_value());
        QCOMPARE(typed->value(), std::optional<bool>(true));
    }

    void leavingWithoutResultYieldsNothing_data()
    {
        // The row picks the way the blue page leaves: 0 pop, 1 back request, 2 replace all, 3 pop
        // until first, 4 pop with a string.
        QTest::addColumn<int>("how");
        QTest::newRow("pop") << 0;
        QTest::newRow("back request") << 1;
        QTest::newRow("replace all") << 2;
        QTest::newRow("pop until first") << 3;
        QTest::newRow("result of another type") << 4;
    }

    void leavingWithoutResultYieldsNothing()
    {
        QFETCH(int, how);
        m_stack->push(colorPage(Qt::red));
        Route *route = m_stack->push(colorPage(Qt::blue), PageTransition::none());
        auto typed = std::make_shared<std::optional<std::optional<bool>>>();
        captureBool(route, typed);
        switch (how) {
        case 0:
            m_stack->pop();
            break;
        case 1:
            QVERIFY(m_stack->requestBack());
            break;
        case 2:
            m_stack->replaceAll(colorPage(Qt::green), PageTransition::none());
            break;
        case 3:
            m_stack->popUntilFirst();
            break;
        case 4:
            // A string result is not a bool, so resultAs<bool> yields an empty inner optional.
            m_stack->pop(QStringLiteral("yes"));
            break;
        }
        QTRY_VERIFY(typed->has_value());
        // Every way of leaving must complete the waiter, here with no bool.
        QCOMPARE(typed->value(), std::nullopt);
    }

    void replaceAllLeavesOnlyTheNewPage()
    {
        m_stack->push(colorPage(Qt::red));
        auto page = watch(m_stack->push(colorPage(Qt::blue), PageTransition::none()));
        // A dialog above the pages checks that replaceAll closes modal routes too.
        auto dialog = watch(m_stack->showDialog(box(Qt::white)));
        QWidget *fresh = colorPage(Qt::green);
        // The old routes complete with no result; the new route is the only one left.
        Route *route = m_stack->replaceAll(fresh, PageTransition::fade(300ms));
        QCOMPARE(m_stack->depth(), 1);
        QVERIFY(route->isCurrent());
        QVERIFY(!m_stack->canPop());
        QTRY_VERIFY(page->has_value() && dialog->has_value());
        QVERIFY(!page->value().isValid());
        QVERIFY(!dialog->value().isValid());
        // The 300 ms fade would otherwise still be running when the pixel is read.
        m_stack->finishTransition();
        QVERIFY(near(pixel(m_stack, QPoint(10, 10)), Qt::green));
    }

    void popUntilFirstKeepsTheFirstPage()
    {
        Route *first = m_stack->push(colorPage(Qt::red));
        // Pushes with the default transition; popUntilFirst removes routes whether or not their
        // transitions ended.
        auto second = watch(m_stack->push(colorPage(Qt::blue)));
        auto third = watch(m_stack->push(colorPage(Qt::green)));
        auto dialog = watch(m_stack->showDialog(box(Qt::white)));
        m_stack->popUntilFirst();
        QCOMPARE(m_stack->depth(), 1);
        QVERIFY(first->isCurrent());
        QTRY_VERIFY(second->has_value() && third->has_value() && dialog->has_value());
        m_stack->finishTransition();
        QVERIFY(near(pixel(m_stack, QPoint(10, 10)), Qt::red));
        // Nothing above the first page: a second call changes nothing.
        m_stack->popUntilFirst();
        QCOMPARE(m_stack->depth(), 1);
    }

    void dialogBarrierDismissal_data()
    {
        // Rows give the barrier setting, a point in the route root's coordinates, and whether a
        // click there closes the dialog; (400, 300) falls inside the centred 200×100 box and (20,
        // 20) on the barrier.
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<QPoint>("where");
        QTest::addColumn<bool>("closes");
        QTest::newRow("dismissible, outside") << true << QPoint(20, 20) << true;
        QTest::newRow("dismissible, inside") << true << QPoint(400, 300) << false;
        QTest::newRow("not dismissible, outside") << false << QPoint(20, 20) << false;
    }

    void dialogBarrierDismissal()
    {
        QFETCH(bool, dismissible);
        QFETCH(QPoint, where);
        QFETCH(bool, closes);
        m_stack->push(colorPage(Qt::white));
        DialogOptions options;
        options.barrierDismissible = dismissible;
        Route *route = m_stack->showDialog(box(Qt::blue), options);
        auto result = watch(route);
        // The click must land on the finished layout, not one still entering.
        m_stack->finishTransition();
        // The route's root covers the stack, so a point is read in the same frame as the stack.
        click(route->root(), where);
        QCOMPARE(route->isActive(), !closes);
        if (closes) {
            QTRY_VERIFY(result->has_value());
            // Closing by the barrier yields an invalid QVariant, not a value.
            QVERIFY(!result->value().isValid());
        }
    }

    // The back action from a page: Escape and Alt+Left that the page leaves, and the mouse's
    // Back button pressed anywhere on it, go back to the page below; Backspace and a plain Left do
    // not; a dialog that only its own controls close keeps them all.
    void backActionFromAPage_data()
    {
        // Key 0 stands for the mouse's Back button instead of a key; modifiers are ignored for it.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("goesBack");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier) << true;
        QTest::newRow("mouse Back button") << 0 << 0 << true;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false;
    }
    void backActionFromAPage()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, goesBack);
        // The mouse button goes through the window handle at a point mapped into window
        // coordinates, as a real Back button press arrives; keys go straight to the given widget.
        const auto press = [&](QWidget *on) {
            if (key == 0)
                QTest::mouseClick(on->window()->windowHandle(), Qt::BackButton, {},
                                  on->mapTo(on->window(), QPoint(5, 5)));
            else
                QTest::keyClick(on, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };
        // The white page below is what a successful back action returns to.
        m_stack->push(colorPage(Qt::white));
        // A focusable child on the page, so keys arrive at a focused widget the page must let pass
        // rather than at the page itself.
        auto *field = new QWidget;
        field->setFocusPolicy(Qt::StrongFocus);
        auto *page = colorPage(Qt::gray);
        field->setParent(page);
        field->setGeometry(10, 10, 100, 30);
        m_stack->push(page);
        m_stack->finishTransition();

        // First a dialog that only its own controls close: the same input must leave it open.
        DialogOptions fixed;
        fixed.barrierDismissible = false;
        Route *locked = m_stack->showDialog(box(Qt::blue), fixed);
        m_stack->finishTransition();
        press(locked->root());
        QVERIFY(locked->isActive());
        // Closed by hand and finished, so the rest of the test runs on the grey page alone.
        locked->close();
        m_stack->finishTransition();

        field->setFocus();
        press(field);
        m_stack->finishTransition();
        // The white page alone remains when the action went back; otherwise both pages do.
        QCOMPARE(m_stack->depth(), goesBack ? 1 : 2);
    }

    void escapeDismissesOnlyDismissibleDialogs()
    {
        m_stack->push(colorPage(Qt::white));
        DialogOptions fixed;
        fixed.barrierDismissible = false;
        Route *locked = m_stack->showDialog(box(Qt::blue), fixed);
        m_stack->finishTransition();
        // Escape on a non-dismissible dialog is ignored.
        QTest::keyClick(locked->root(), Qt::Key_Escape);
        QVERIFY(locked->isActive());
        Route *open = m_stack->showDialog(box(Qt::green));
        m_stack->finishTransition();
        // Escape closes the dismissible dialog on top and leaves the locked one below as the
        // current route.
        QTest::keyClick(open->root(), Qt::Key_Escape);
        QVERIFY(!open->isActive());
        QVERIFY(locked->isCurrent());
    }

    void dialogContentClosesItsRouteWithAnAnswer()
    {
        m_stack->push(colorPage(Qt::white));
        Alert alert;
        alert.title = QStringLiteral("Delete 2 images?");
        // Each action's second field is what the route yields when it is chosen; the Delete
        // action, index 1, yields true.
        alert.actions = {AlertAction{QStringLiteral("Cancel"), false, {}, Qt::transparent},
                         AlertAction{QStringLiteral("Delete"), true, Qt::white, Qt::red}};
        Route *route = AlertDialog::open(m_stack, alert);
        auto result = watch(route);
        m_stack->finishTransition();
        // The route's widget is the AlertDialog itself, whose buttons follow the order of the
        // actions.
        auto *dialog = qobject_cast<AlertDialog *>(route->widget());
        QVERIFY(dialog);
        QCOMPARE(dialog->actionButtons().size(), 2);
        QTest::mouseClick(dialog->actionButtons().at(1), Qt::LeftButton);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), QVariant(true));
    }

    void closingARouteTwiceClosesItOnce()
    {
        m_stack->push(colorPage(Qt::white));
        // No transition on the page, so only the dialog's state matters for the two closes.
        Route *page = m_stack->push(colorPage(Qt::gray), PageTransition::none());
        Route *popup = m_stack->showDialog(box(Qt::blue));
        // The first close succeeds; the second finds the route already closed and reports false.
        QVERIFY(popup->close());
        QVERIFY(!popup->close());
        // The second close did not take the page below with it.
        QVERIFY(page->isCurrent());
        QCOMPARE(m_stack->depth(), 2);
    }

    void closingACoveredRouteRemovesItAtOnce()
    {
        m_stack->push(colorPage(Qt::white));
        Route *covered = m_stack->push(colorPage(Qt::gray), PageTransition::none());
        auto result = watch(covered);
        Route *top = m_stack->push(colorPage(Qt::blue), PageTransition::none());
        // The covered route is removed in place: the top page stays current, nothing animates, and
        // its waiter gets 7.
        QVERIFY(covered->close(7));
        QVERIFY(top->isCurrent());
        QCOMPARE(m_stack->depth(), 2);
        QVERIFY(!m_stack->isAnimating());
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), QVariant(7));
    }

    void barrierShowsItsColourOverThePage()
    {
        m_stack->push(colorPage(Qt::white));
        DialogOptions options;
        // Alpha 138 of 255, so the page shows through the barrier.
        options.barrierColor = QColor(0, 0, 0, 138);
        m_stack->showDialog(box(Qt::blue), options);
        m_stack->finishTransition();
        // White under black at 138/255: 255 * (1 - 138/255) = 117.
        QVERIFY(near(pixel(m_stack, QPoint(10, 10)), QColor(117, 117, 117)));
        // The dialog content itself is not tinted by the barrier.
        QVERIFY(near(pixel(m_stack, QPoint(400, 300)), Qt::blue));

        // An opaque red barrier over the first dialog and its barrier leaves pure red at the
        // corner.
        options.barrierColor = QColor(255, 0, 0, 255);
        m_stack->showDialog(box(Qt::green, QSize(100, 50)), options);
        m_stack->finishTransition();
        QVERIFY(near(pixel(m_stack, QPoint(10, 10)), Qt::red));
    }

    void dialogSizeFollowsItsOptions()
    {
        m_stack->push(colorPage(Qt::white));
        DialogOptions options;
        options.insets = QMargins(16, 16, 16, 16);
        // The callback gets the area left inside the insets: 800 − 32 = 768 wide, so the dialog is
        // 768×300.
        options.size = [](const QSize &area) { return QSize(std::min(2000, area.width()), 300); };
        Route *route = m_stack->showDialog(colorPage(Qt::blue), options);
        m_stack->finishTransition();
        // Centred vertically: (600 − 300) / 2 = 150, and x is the 16 px left inset.
        QCOMPARE(route->widget()->geometry(), QRect(16, 150, 768, 300));
        m_stack->resize(600, 500);
        // Resizing lays the dialog out again at once: width 600 − 32 = 568, y = (500 − 300) / 2 =
        // 100.
        QCOMPARE(route->widget()->geometry(), QRect(16, 100, 568, 300));
    }

    void backGuardRefusesAndRunsItsAction()
    {
        QWidget *home = colorPage(Qt::white);
        bool studioShown = true;
        int refused = 0;
        // The guard is parented to the page; its first function says whether going back is
        // allowed, and the second runs when it is refused.
        new BackGuard(
            home, [&] { return !studioShown; },
            [&] {
                ++refused;
                // The refusal action makes the next request allowed.
                studioShown = false;
            });
        Route *first = m_stack->push(home);
        // Even the first page's guard is asked: the request is handled, nothing is popped.
        QVERIFY(m_stack->requestBack());
        QCOMPARE(refused, 1);
        QVERIFY(first->isActive());
        // Allowed now, but the first page lets the request bubble.
        QVERIFY(!m_stack->requestBack());
        QCOMPARE(refused, 1);

        QWidget *profile = colorPage(Qt::gray);
        auto *inner = new QWidget(profile);
        bool allow = false;
        // A guard on a nested child of the page is asked as well, and one without an action only
        // refuses.
        new BackGuard(inner, [&] { return allow; });
        Route *route = m_stack->push(profile, PageTransition::none());
        // Refused: the request counts as handled while the profile stays current.
        QVERIFY(m_stack->requestBack());
        QVERIFY(route->isCurrent());
        allow = true;
        // Allowed: the request pops the profile page.
        QVERIFY(m_stack->requestBack());
        QVERIFY(first->isCurrent());
    }

    void explicitPopsIgnoreBackGuards()
    {
        m_stack->push(colorPage(Qt::white));
        QWidget *page = colorPage(Qt::gray);
        // A guard that always refuses.
        new BackGuard(page, [] { return false; });
        m_stack->push(page, PageTransition::none());
        // pop() is not a back request, so the guard is not asked.
        QVERIFY(m_stack->pop());
        QCOMPARE(m_stack->depth(), 1);
    }

    void currentRouteAnswersForAnyWidget()
    {
        QWidget *shellPage = colorPage(Qt::white);
        auto *shell = new QWidget(shellPage);
        Route *page = m_stack->push(shellPage);
        // Route::of finds the route of any widget inside a route's page, not only of the page
        // itself.
        QCOMPARE(Route::of(shell), page);
        QVERIFY(Route::of(shell)->isCurrent());

        Route *dialog = m_stack->showDialog(box(Qt::blue));
        // A dialog above makes the page's route no longer current.
        QVERIFY(!Route::of(shell)->isCurrent());
        QCOMPARE(Route::of(dialog->widget()), dialog);
        QVERIFY(dialog->isCurrent());
        dialog->close();
        QVERIFY(Route::of(shell)->isCurrent());

        Route *sheet = m_stack->showModalBottomSheet(box(Qt::green));
        QCOMPARE(Route::of(sheet->widget()), sheet);
        // A bottom sheet is its own route and covers the page the same way a dialog does.
        QVERIFY(!page->isCurrent());

        QWidget loose;
        // A widget outside any stack has no route and no stack.
        QCOMPARE(Route::of(&loose), nullptr);
        QCOMPARE(PageStack::of(shell), m_stack);
        QCOMPARE(PageStack::of(&loose), nullptr);
    }

    void preansweredDialogsAnswerWithoutInput()
    {
        m_stack->push(colorPage(Qt::white));
        // Queued answers are used in order by the next modal routes; an invalid QVariant counts as
        // an answer too.
        PageStack::setNextAnswer(true);
        PageStack::setNextAnswer(QVariant());
        // Preset answers still push their routes, so three pushes are seen.
        QSignalSpy pushed(m_stack, &PageStack::routePushed);
        auto first = watch(m_stack->showDialog(box(Qt::blue)));
        auto second = watch(m_stack->showModalBottomSheet(box(Qt::green)));
        auto third = watch(m_stack->showDialog(box(Qt::red)));
        QCOMPARE(pushed.size(), 3);
        // The bottom sheet takes the second answer, so sheets and dialogs share the queue.
        QTRY_VERIFY(first->has_value() && second->has_value());
        QCOMPARE(first->value(), QVariant(true));
        QVERIFY(!second->value().isValid());
        // The queue is used up: the third waits for the user.
        QTest::qWait(50);
        QVERIFY(!third->has_value());
        // The white page and the third dialog, which still waits.
        QCOMPARE(m_stack->depth(), 2);
    }

    void deletedPageLeavesTheStack()
    {
        m_stack->push(colorPage(Qt::white));
        QWidget *page = colorPage(Qt::gray);
        Route *route = m_stack->push(page, PageTransition::none());
        auto result = watch(route);
        // Deleting a page's widget takes its route off the stack at once and completes its waiter.
        delete page;
        QCOMPARE(m_stack->depth(), 1);
        QTRY_VERIFY(result->has_value());
    }

    void routesOfADeletedStackCompleteWithoutResult_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden stack") << false;
        QTest::newRow("shown stack") << true;
    }
    void routesOfADeletedStackCompleteWithoutResult()
    {
        // The pages are deleted after the stack's own part is gone; nothing of it may run then
        // (the sanitizer build checks this).
        QFETCH(bool, shown);
        auto *stack = new PageStack;
        stack->resize(400, 300);
        if (shown) {
            // Both a never-shown stack and a shown one must complete their routes' waiters on
            // deletion.
            stack->show();
        }
        stack->push(colorPage(Qt::white));
        auto page = watch(stack->push(colorPage(Qt::gray), PageTransition::none()));
        auto dialog = watch(stack->showDialog(box(Qt::blue)));
        // Deletes the stack and all its routes while waiters are still suspended.
        delete stack;
        // Nothing resumes inside the deletion; later, every waiter hears "no result".
        QVERIFY(!page->has_value());
        QTRY_VERIFY(page->has_value() && dialog->has_value());
        QVERIFY(!page->value().isValid());
        QVERIFY(!dialog->value().isValid());
    }

    void focusStaysInTheCurrentRoute()
    {
        QWidget *page = colorPage(Qt::white);
        auto *pageEdit = new QLineEdit(page);
        m_stack->push(page);
        // Focus only moves inside an active window, hence the activation and the polling wait.
        m_stack->activateWindow();
        pageEdit->setFocus();
        QTRY_VERIFY(pageEdit->hasFocus());

        // A line edit inside the dialog content gives focus a target in the dialog.
        auto *content = box(Qt::blue, QSize(300, 100));
        auto *dialogEdit = new QLineEdit(content);
        Route *dialog = m_stack->showDialog(content);
        m_stack->finishTransition();
        // Showing the dialog takes focus off the page.
        QVERIFY(!pageEdit->hasFocus());
        // Focus cannot move below the dialog.
        pageEdit->setFocus();
        QVERIFY(!pageEdit->hasFocus());
        // Focus moves freely within the current route.
        dialogEdit->setFocus();
        QVERIFY(dialogEdit->hasFocus());
        dialog->close();
        // The page gets back the focus it had.
        QVERIFY(pageEdit->hasFocus());
    }

    void bottomSheetStandsOnTheBottomEdge()
    {
        m_stack->push(colorPage(Qt::white));
        Route *sheet = m_stack->showModalBottomSheet(box(Qt::blue, QSize(200, 120)));
        auto result = watch(sheet);
        QVERIFY(m_stack->isAnimating());
        m_stack->finishTransition();
        auto *frame = qobject_cast<BottomSheetFrame *>(sheet->widget()->parentWidget());
        QVERIFY(frame);
        // At most 640 wide, centred, on the bottom edge, with the handle band above the content.
        QCOMPARE(frame->geometry(), QRect(80, 600 - 120 - BottomSheetFrame::handleBand, 640, 168));
        const QPoint handle = frame->mapTo(m_stack, frame->handleRect().center());
        const QColor handleColor = pixel(m_stack, handle);
        // 12 px below the handle centre is sheet surface; the handle must be clearly darker than
        // it.
        const QColor sheetColor = pixel(m_stack, handle + QPoint(0, 12));
        QVERIFY(handleColor.lightness() < sheetColor.lightness() - 40);
        // A click on the barrier above the sheet closes it like a dismissible dialog.
        click(sheet->root(), QPoint(20, 20));
        QTRY_VERIFY(result->has_value());
    }

    void transitionsHaveTheirLengthsAndCurves_data()
    {
        // Rows give the transition, its expected length in ms, and whether its curve is eased.
        QTest::addColumn<PageTransition>("transition");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("eased");
        QTest::newRow("fade 180") << PageTransition::fade(180ms) << 180 << false;
        QTest::newRow("fade 250") << PageTransition::fade(250ms) << 250 << false;
        QTest::newRow("fade 300") << PageTransition::fade(300ms) << 300 << false;
        QTest::newRow("fade 400") << PageTransition::fade(400ms) << 400 << false;
        QTest::newRow("fade 250 ease-in-out") << PageTransition::fadeEaseInOut(250ms) << 250 << true;
        QTest::newRow("fade 300 ease-in-out") << PageTransition::fadeEaseInOut(300ms) << 300 << true;
    }

    void transitionsHaveTheirLengthsAndCurves()
    {
        QFETCH(PageTransition, transition);
        QFETCH(int, duration);
        QFETCH(bool, eased);
        QCOMPARE(transition.kind, PageTransition::Kind::fade);
        QCOMPARE(int(transition.duration.count()), duration);
        // The reverse run lasts as long as the forward run.
        QCOMPARE(int(transition.reverseDuration.count()), duration);
        // progress(t, entering) maps elapsed fraction t to how far the entering page is shown.
        QCOMPARE(transition.progress(0, true), 0.0);
        QCOMPARE(transition.progress(1, true), 1.0);
        // Leaving runs the same way back.
        QCOMPARE(transition.progress(0, false), 1.0);
        QCOMPARE(transition.progress(1, false), 0.0);
        if (eased) {
            // Ease-in-out starts and ends slowly: below 0.15 at 0.2 and above 0.85 at 0.8.
            QVERIFY(transition.progress(0.2, true) < 0.15);
            QVERIFY(transition.progress(0.8, true) > 0.85);
        } else {
            // Plain fades are linear.
            QVERIFY(qAbs(transition.progress(0.2, true) - 0.2) < 1e-6);
        }
        // Both curves pass close to the midpoint at half time.
        QVERIFY(qAbs(transition.progress(0.5, true) - 0.5) < 0.01);
    }

    void platformDefaultSlidesIn()
    {
        const PageTransition t = PageTransition::platformDefault();
        QCOMPARE(t.kind, PageTransition::Kind::slide);
        QCOMPARE(int(t.duration.count()), 300);
        // Quick start, easing out.
        QVERIFY(t.progress(0.2, true) > 0.5);

        m_stack->push(colorPage(Qt::red));
        // The spy is attached after the first push, which does not animate, so it only sees the
        // second push.
        QSignalSpy started(m_stack, &PageStack::transitionStarted);
        m_stack->push(colorPage(Qt::blue));
        QCOMPARE(started.size(), 1);
        // The signal's first argument is the overlay that paints the running transition.
        auto *overlay = started.first().first().value<TransitionOverlay *>();
        // Setting progress by hand freezes the frame to inspect it.
        overlay->setProgress(0.5);
        const QImage frame = overlay->grab().toImage();
        // Half way: the new page covers the right half, the old one shows on the left.
        QVERIFY(near(frame.pixelColor(600, 300), Qt::blue));
        QVERIFY(near(frame.pixelColor(100, 300), Qt::red));
    }

    void fadePaintsABlendOfThePages()
    {
        m_stack->push(colorPage(Qt::red));
        QSignalSpy started(m_stack, &PageStack::transitionStarted);
        m_stack->push(colorPage(Qt::blue), PageTransition::fade(400ms));
        QVERIFY(m_stack->isAnimating());
        auto *overlay = started.first().first().value<TransitionOverlay *>();
        overlay->setProgress(0.5);
        const QColor mid = overlay->grab().toImage().pixelColor(400, 300);
        // Red and blue at half each: 255 / 2 gives 127 and 128 once rounded, checked with a
        // tolerance of 4.
        QVERIFY(near(mid, QColor(127, 0, 128), 4));
        // The fade ends by itself after its length.
        QTRY_VERIFY_WITH_TIMEOUT(!m_stack->isAnimating(), 10000);
        QVERIFY(near(pixel(m_stack, QPoint(400, 300)), Qt::blue));
    }

    void popFadesBackToThePageBelow()
    {
        m_stack->push(colorPage(Qt::red));
        m_stack->push(colorPage(Qt::blue), PageTransition::fade(180ms));
        // The pop's transition is then the only one the spy sees.
        m_stack->finishTransition();
        QSignalSpy started(m_stack, &PageStack::transitionStarted);
        m_stack->pop();
        QCOMPARE(started.size(), 1);
        auto *overlay = started.first().first().value<TransitionOverlay *>();
        // The leaving page starts fully shown.
        QCOMPARE(overlay->progress(), 1.0);
        // Progress 0 on a pop means fully back on the page below.
        overlay->setProgress(0.0);
        QVERIFY(near(overlay->grab().toImage().pixelColor(400, 300), Qt::red));
    }

    // A snapshot painted a slice per step is the same picture as one painted at once.
    void slicedSnapshotMatchesAWholePaint()
    {
        QWidget *page = pageWithChild(Qt::darkCyan, Qt::yellow, false);
        auto *label = new QLabel(QStringLiteral("Across the slices"), page);
        label->setGeometry(20, 380, 500, 60);
        m_stack->push(page);
        PixmapPool pool;
        // Paints the page into a pixmap taken from the pool, against a black background, a slice
        // at a time.
        SlicedSnapshot sliced(m_stack, {page}, Qt::black, pool);
        int steps = 0;
        // No budget: one slice per step.
        while (!sliced.paintSlices(std::chrono::nanoseconds(0))) {
            ++steps;
        }
        // More than three steps shows the paint really was split into slices.
        QVERIFY(steps > 3);
        // Both sides are converted to one format, since the pixmaps may differ in alpha format
        // while showing the same picture.
        QCOMPARE(sliced.pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                 page->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // A pixmap goes back to the pool for the next snapshot unless someone still holds it.
    void pixmapPoolHandsOutOnlyFreePixmaps()
    {
        PixmapPool pool;
        QPixmap first = pool.take(QSize(64, 32), 1.0, false);
        // The cache key names the pixmap's data, so equal keys mean the same pixmap was handed out
        // again.
        const qint64 key = first.cacheKey();
        pool.give(std::move(first));
        QPixmap again = pool.take(QSize(64, 32), 1.0, false);
        QCOMPARE(again.cacheKey(), key);
        // Asked without alpha, the pixmap has none.
        QVERIFY(!again.hasAlphaChannel());
        // A copy that shares the data means the pixmap is still held.
        const QPixmap held = again;
        pool.give(again);
        // The held pixmap is given back but must not be handed out; a different one comes instead.
        QVERIFY(pool.take(QSize(64, 32), 1.0, false).cacheKey() != key);
        // Asking with alpha gives a pixmap that has an alpha channel.
        QVERIFY(pool.take(QSize(64, 32), 1.0, true).hasAlphaChannel());
    }

    // Starting a fade copies the shown frame instead of painting the leaving page again; the
    // snack bar, which stays above the fade, is not part of that picture.
    void fadeStartsFromTheShownFrame()
    {
        auto *leaving = new CountingPage(Qt::red);
        m_stack->push(leaving);
        // The page must have been painted on screen before the fade can copy that frame.
        QTRY_VERIFY(leaving->paints > 0);
        // A short wait lets pending paints finish so the count is stable.
        QTest::qWait(50);
        const int paintsBefore = leaving->paints;
        QSignalSpy started(m_stack, &PageStack::transitionStarted);
        m_stack->push(colorPage(Qt::blue), PageTransition::fade(400ms));
        // Starting the fade did not paint the leaving page again.
        QCOMPARE(leaving->paints, paintsBefore);
        auto *overlay = started.first().first().value<TransitionOverlay *>();
        overlay->setProgress(0.0);
        // At progress 0 the frame is the leaving red page.
        QVERIFY(near(overlay->grab().toImage().pixelColor(400, 100), Qt::red));
        m_stack->pop(); // finishes the fade and pops through the platform's slide
        m_stack->finishTransition();

        SnackBar bar;
        bar.text = QStringLiteral("Saved");
        bar.background = Qt::green;
        m_stack->showSnackBar(bar);
        auto *snackView = m_stack->findChild<SnackBarView *>();
        // Waits until the bar is fully shown and no longer fading in.
        QTRY_VERIFY(snackView->isVisible() && !snackView->isFading());
        QTest::qWait(50);
        // A fade from the red page with the snack bar above it.
        m_stack->push(colorPage(Qt::blue), PageTransition::fade(400ms));
        overlay = started.last().first().value<TransitionOverlay *>();
        // The centre of the bar, in coordinates the overlay grab shares with the stack.
        const QPoint inBar = snackView->barRect().center();
        overlay->setProgress(0.0);
        QImage frame = overlay->grab().toImage();
        QVERIFY(near(frame.pixelColor(400, 100), Qt::red));
        // Red there means the green bar was left out of the leaving frame.
        QVERIFY(near(frame.pixelColor(inBar), Qt::red));
        overlay->setProgress(1.0);
        frame = overlay->grab().toImage();
        QVERIFY(near(frame.pixelColor(400, 100), Qt::blue));
        // The entering frame leaves the bar out as well.
        QVERIFY(near(frame.pixelColor(inBar), Qt::blue));
    }

    // Whatever the road, a transition ends with the new page on top and the overlay gone, and
    // while it runs a click reaches neither the leaving page nor the entering one.
    void transitionEndsCleanly_data()
    {
        // The road names how the transition is started: push, pop or replaceAll.
        QTest::addColumn<QString>("road");
        QTest::addColumn<PageTransition>("transition");
        QTest::newRow("push fade") << QStringLiteral("push") << PageTransition::fade(180ms);
        QTest::newRow("push fade ease-in-out")
            << QStringLiteral("push") << PageTransition::fadeEaseInOut(250ms);
        QTest::newRow("push slide") << QStringLiteral("push") << PageTransition::platformDefault();
        QTest::newRow("pop fade") << QStringLiteral("pop") << PageTransition::fade(180ms);
        QTest::newRow("pop slide") << QStringLiteral("pop") << PageTransition::platformDefault();
        QTest::newRow("replace all fade") << QStringLiteral("replaceAll") << PageTransition::fade(300ms);
    }
    void transitionEndsCleanly()
    {
        QFETCH(QString, road);
        QFETCH(PageTransition, transition);
        QPushButton *below = buttonPage(Qt::red);
        QPushButton *above = buttonPage(Qt::blue);
        QSignalSpy belowClicks(below, &QPushButton::clicked);
        QSignalSpy aboveClicks(above, &QPushButton::clicked);
        QSignalSpy started(m_stack, &PageStack::transitionStarted);
        m_stack->push(below);
        QPushButton *leaving = below;
        QPushButton *entering = above;
        QSignalSpy *enteringClicks = &aboveClicks;
        QSignalSpy *leavingClicks = &belowClicks;
        // Leaving and entering start as below and above and are swapped on the pop road.
        if (road == QStringLiteral("push")) {
            m_stack->push(above, transition);
        } else if (road == QStringLiteral("replaceAll")) {
            m_stack->replaceAll(above, transition);
        } else {
            m_stack->push(above, transition);
            m_stack->finishTransition();
            // A short wait lets the finished push settle before the pop starts.
            QTest::qWait(20);
            std::swap(leaving, entering);
            std::swap(leavingClicks, enteringClicks);
            m_stack->pop();
        }
        // The pop road started two transitions, the push and the pop; the last one is inspected.
        QCOMPARE(started.size(), road == QStringLiteral("pop") ? 2 : 1);
        auto *overlay = started.last().first().value<TransitionOverlay *>();
        QVERIFY(m_stack->isAnimating());
        // It holds its starting frame until the entering snapshot is painted.
        QVERIFY(overlay->isPreparing());
        const qreal startProgress = overlay->progress();
        // One turn of the event loop: progress must not move while the overlay is still preparing.
        QTest::qWait(0);
        QCOMPARE(overlay->progress(), startProgress);
        const QPoint middle(400, 300);
        // Clicks whatever sits at the middle during preparation, in that widget's coordinates;
        // neither page may count it.
        click(m_stack->childAt(middle), overlay->mapFromParent(middle));
        QTRY_VERIFY(!overlay->isPreparing());
        // A second click while the transition itself runs.
        click(m_stack->childAt(middle), middle);
        QTRY_VERIFY_WITH_TIMEOUT(!m_stack->isAnimating(), 10000);
        QCOMPARE(leavingClicks->size(), 0);
        QCOMPARE(enteringClicks->size(), 0);
        // The overlay is removed after the transition ends, which may take a further turn of the
        // event loop.
        QTRY_VERIFY(!m_stack->findChild<TransitionOverlay *>());
        QVERIFY(m_stack->currentRoute()->root() == entering);
        const QColor top = entering == above ? QColor(Qt::blue) : QColor(Qt::red);
        QVERIFY(near(pixel(m_stack, middle), top));
        // The entering page is the topmost widget at the middle again.
        QCOMPARE(m_stack->childAt(middle), entering);
        click(entering, middle);
        // Input reaches the entering page once the transition is over.
        QCOMPARE(enteringClicks->size(), 1);
    }

    // Pages with native child windows fade as the others do; the overlay then has a native
    // window of its own so that it stays above theirs.
    void fadeWithNativeChildWindows()
    {
        m_stack->push(pageWithChild(Qt::red, Qt::yellow, true));
        QTest::qWait(50);
        QSignalSpy started(m_stack, &PageStack::transitionStarted);
        // Both pages have native children, so the fade must paint them from snapshots.
        m_stack->push(pageWithChild(Qt::blue, Qt::green, true), PageTransition::fade(300ms));
        auto *overlay = started.first().first().value<TransitionOverlay *>();
        // The overlay needs its own native window to stay above the children's native windows.
        QVERIFY(overlay->testAttribute(Qt::WA_NativeWindow));
        overlay->setProgress(0.0);
        QImage frame = overlay->grab().toImage();
        // (200, 200) lies inside the child square at 100–300, so the child's colour shows; (500,
        // 200) is page.
        QVERIFY(near(frame.pixelColor(200, 200), Qt::yellow));
        QVERIFY(near(frame.pixelColor(500, 200), Qt::red));
        overlay->setProgress(1.0);
        frame = overlay->grab().toImage();
        QVERIFY(near(frame.pixelColor(200, 200), Qt::green));
        QVERIFY(near(frame.pixelColor(500, 200), Qt::blue));
        QTRY_VERIFY_WITH_TIMEOUT(!m_stack->isAnimating(), 10000);
        // The native overlay is removed too once the fade ends.
        QTRY_VERIFY(!m_stack->findChild<TransitionOverlay *>());
    }

private:
    // Created by init() and deleted by cleanup(); null between tests.
    PageStack *m_stack = nullptr;
};

// Makes the application and runs every private slot as a test; the moc include is needed because
// the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestPageStack)
#include "tst_page_stack.moc"
