/*
 * Tests ShowcaseDeck, the model behind the showcase, without any widget. Each test calls press,
 * drag, release and scroll directly with coordinates, durations and a page width, then reads the
 * page, position, top index and flip state. Every deck is built with a turn interval and a
 * callback: the flip tests pass one returning false and the page tests pass one returning true.
 * Settling is animated, so final positions are awaited with QTRY_COMPARE.
 */
#include <QSignalSpy>
#include <QTest>

#include "widgets/showcase_deck.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// Makes count cards with numbered labels, white and black colours and no image path.
QList<ShowcaseCard> cards(int count)
{
    QList<ShowcaseCard> made;
    for (int i = 0; i < count; ++i)
        made.append({QStringLiteral("card %1").arg(i), {Qt::white, Qt::black}, std::nullopt});
    return made;
}

// A page of the carousel is this many pixels wide.
constexpr qreal kPageWidth = 500;

} // namespace

// The showcase's model without a widget: which card or page shows after clicks, drags, throws
// and scrolling.
class TestShowcaseDeck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clickFlipsOnlyWhenReleasedOverTheDeck()
    {
        // A one-hour interval keeps automatic turns out of the way.
        ShowcaseDeck deck(1h, [] { return false; });
        // Before the cards are read a click does nothing.
        deck.press({10, 10}, 0);
        deck.release(true);
        QVERIFY(!deck.isFlipping());
        deck.setCards(cards(2));
        deck.press({10, 10}, 0);
        // A release reported as not over the deck must not start a flip.
        deck.release(false);
        QVERIFY(!deck.isFlipping());
        QSignalSpy turned(&deck, &ShowcaseDeck::topIndexChanged);
        deck.press({10, 10}, 0);
        deck.release(true);
        QVERIFY(deck.isFlipping());
        QVERIFY(turned.wait(2000));
        QCOMPARE(deck.topIndex(), 1);
    }

    void autoplayNeedsTwoCards()
    {
        ShowcaseDeck deck(1h, [] { return false; });
        deck.setCards(cards(1));
        deck.startAutoplay();
        QVERIFY(!deck.isAutoplaying());
        deck.setCards(cards(2));
        deck.startAutoplay();
        QVERIFY(deck.isAutoplaying());
    }

    // A drag of 40 pixels (under a page) either way, quick or slow.
    void dragsSettleOnAPage_data()
    {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("pages");
        QTest::newRow("quick throw left turns a page") << -40.0 << qint64(10) << 1;
        QTest::newRow("quick throw right turns a page back") << 40.0 << qint64(10) << -1;
        QTest::newRow("slow drag springs back") << -40.0 << qint64(1000) << 0;
        QTest::newRow("a move under four pixels is no drag") << -3.0 << qint64(10) << 0;
    }
    void dragsSettleOnAPage()
    {
        QFETCH(qreal, dx);
        QFETCH(qint64, durationMs);
        QFETCH(int, pages);
        ShowcaseDeck deck(1h, [] { return true; });
        deck.setCards(cards(2));
        // With two cards the deck starts at page 2000.
        QCOMPARE(deck.page(), 2000);
        deck.press({600, 100}, 0);
        deck.drag({600 + dx, 100}, durationMs, kPageWidth);
        deck.release(true);
        QTRY_COMPARE(deck.position(), qreal(2000 + pages));
        QCOMPARE(deck.page(), 2000 + pages);
        QVERIFY(!deck.isFlipping());
    }

    void scrollingSettlesOnTheNearestPage_data()
    {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<int>("pages");
        QTest::newRow("a quarter page back") << -130.0 << 0;
        QTest::newRow("past half a page") << -300.0 << 1;
    }
    void scrollingSettlesOnTheNearestPage()
    {
        QFETCH(qreal, dx);
        QFETCH(int, pages);
        ShowcaseDeck deck(1h, [] { return true; });
        deck.setCards(cards(2));
        deck.scroll(dx, kPageWidth);
        // A scroll moves the position at once by -dx over the page width and then settles to the
        // nearest page. For example, -130 gives 2000.26, which settles to 2000, while -300 gives
        // 2000.6, which settles to 2001.
        QCOMPARE(deck.position(), 2000 - dx / kPageWidth);
        QTRY_COMPARE(deck.position(), qreal(2000 + pages));
    }

    void theCarouselStopsAtItsEnds()
    {
        ShowcaseDeck deck(1h, [] { return true; });
        deck.setCards(cards(1));
        QSignalSpy pages(&deck, &ShowcaseDeck::pageChanged);
        // Huge scrolls either way clamp the position to the range 0 to pagesPerCard - 1 for a
        // single card.
        deck.scroll(1e7, kPageWidth);
        QCOMPARE(deck.position(), 0.0);
        QCOMPARE(pages.last().at(0).toInt(), 0);
        deck.scroll(-1e9, kPageWidth);
        QCOMPARE(deck.position(), qreal(ShowcaseDeck::pagesPerCard - 1));
        QTRY_COMPARE(deck.page(), ShowcaseDeck::pagesPerCard - 1);
    }
};

// QTEST_GUILESS_MAIN is enough because the model draws nothing, and it still supplies the event
// loop that the timers and signal spies need.
QTEST_GUILESS_MAIN(TestShowcaseDeck)
#include "tst_showcase_deck.moc"
