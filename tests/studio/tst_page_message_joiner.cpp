// Joining the page messages that the studio's page script sends in slices.
#include "studio/app/page_message_joiner.h"

#include <QTest>

using tamsu::PageMessageJoiner;
using Outcome = PageMessageJoiner::Outcome;

Q_DECLARE_METATYPE(PageMessageJoiner::Outcome)

namespace {

// Small limits, so that each is reached with a few characters.
PageMessageJoiner::Limits smallLimits()
{
    PageMessageJoiner::Limits limits;
    limits.maxSliceChars = 8;
    limits.maxSlices = 4;
    limits.maxMessageBytes = 12;
    limits.maxPendingBytes = 16;
    limits.maxPendingMessages = 2;
    return limits;
}

// Gives every slice to the joiner; the outcome of the last one and the messages joined.
struct Fed {
    Outcome last = Outcome::malformed;
    QByteArrayList joined;
};

Fed feed(PageMessageJoiner &joiner, const QStringList &slices)
{
    Fed fed;
    for (const QString &slice : slices) {
        PageMessageJoiner::Taken taken = joiner.take(slice);
        fed.last = taken.outcome;
        if (taken.outcome == Outcome::joined)
            fed.joined.append(taken.message.join());
    }
    return fed;
}

} // namespace

class TestPageMessageJoiner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void joinsSlicesInOrder_data()
    {
        QTest::addColumn<QStringList>("slices");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("one slice") << QStringList{QStringLiteral("a:0:1:{}")} << QByteArray("{}");
        QTest::newRow("three slices")
            << QStringList{QStringLiteral("m-1:0:3:{\"t\""), QStringLiteral("m-1:1:3::1"),
                           QStringLiteral("m-1:2:3:}")}
            << QByteArray("{\"t\":1}");
        QTest::newRow("colons and empty slices")
            << QStringList{QStringLiteral("Z_9:0:3:a:b"), QStringLiteral("Z_9:1:3:"),
                           QStringLiteral("Z_9:2:3::")}
            << QByteArray("a:b:");
        QTest::newRow("text beyond ASCII, in UTF-8")
            << QStringList{QStringLiteral("u:0:2:é"), QStringLiteral("u:1:2:😀")} << QByteArray("é😀");
    }
    void joinsSlicesInOrder()
    {
        QFETCH(QStringList, slices);
        QFETCH(QByteArray, message);
        PageMessageJoiner joiner(smallLimits());
        const Fed fed = feed(joiner, slices);
        QCOMPARE(fed.last, Outcome::joined);
        QCOMPARE(fed.joined, QByteArrayList{message});
        QCOMPARE(joiner.pendingMessages(), 0);
        QCOMPARE(joiner.pendingBytes(), 0);
    }

    // Each row: the slices, the outcome of the last one, and what stays unfinished after it.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("slices");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("pending");
        auto row = [](const char *name, QStringList slices, Outcome outcome, int pending) {
            QTest::newRow(name) << slices << outcome << pending;
        };
        // A slice that does not continue its message ends that message.
        row("missing slice", {"a:0:3:x", "a:2:3:z"}, Outcome::outOfOrder, 0);
        row("the missing slice late", {"a:0:3:x", "a:2:3:z", "a:1:3:y"}, Outcome::outOfOrder, 0);
        row("a slice twice", {"a:0:3:x", "a:1:3:y", "a:1:3:y"}, Outcome::outOfOrder, 0);
        row("a second message under the same name", {"a:0:2:x", "a:0:2:y"}, Outcome::outOfOrder, 0);
        row("count changes", {"a:0:3:x", "a:1:2:y"}, Outcome::outOfOrder, 0);
        row("no first slice", {"a:1:2:y"}, Outcome::outOfOrder, 0);
        row("other messages stay", {"a:0:2:x", "b:0:2:y", "b:0:2:y"}, Outcome::outOfOrder, 1);
        // Not a slice at all: ignored, and nothing else changes.
        for (const char *malformed : {"", "a", "a:0:1", ":0:1:x", "a b:0:1:x", "a.b:0:1:x", "a:-1:2:x",
                                      "a:+0:2:x", "a: 0:2:x", "a:0x1:2:x", "a:0:0:x", "a:2:2:x", "a::2:x",
                                      "a:0::x", "a:0:1234567890:x", "a:1e0:2:x", "é:0:1:x"})
            row(qPrintable(QStringLiteral("malformed \"%1\"").arg(QString::fromUtf8(malformed))),
                {"a:0:2:x", malformed}, Outcome::malformed, 1);
        row("name too long", {QString(65, u'n') + QStringLiteral(":0:1:x")}, Outcome::malformed, 0);
        row("longest name", {QString(64, u'n') + QStringLiteral(":0:2:x")}, Outcome::pending, 1);
        // Size limits (see smallLimits) end the message.
        row("too many slices", {"a:0:5:x"}, Outcome::tooLarge, 0);
        row("slice too long", {"a:0:2:x", "a:1:2:123456789"}, Outcome::tooLarge, 0);
        row("longest slice", {"a:0:2:x", "a:1:2:12345678"}, Outcome::joined, 0);
        row("message too large", {"a:0:3:abcd", "a:1:3:efgh", "a:2:3:ijklm"}, Outcome::tooLarge, 0);
        row("largest message", {"a:0:3:abcd", "a:1:3:efgh", "a:2:3:ijkl"}, Outcome::joined, 0);
        // Counted in UTF-8: seven "é" are fourteen bytes.
        row("message too large in UTF-8", {"a:0:2:ééé", "a:1:2:éééé"}, Outcome::tooLarge, 0);
        row("pending bytes exhausted", {"a:0:2:12345678", "b:0:3:1234", "b:1:3:12345"}, Outcome::tooLarge, 1);
        // Unfinished messages are limited in number; a message of one slice is never unfinished.
        row("too many messages", {"a:0:2:x", "b:0:2:y", "c:0:2:z"}, Outcome::tooManyMessages, 2);
        row("one slice past the limit", {"a:0:2:x", "b:0:2:y", "c:0:1:z"}, Outcome::joined, 2);
    }
    void refusals()
    {
        QFETCH(QStringList, slices);
        QFETCH(Outcome, outcome);
        QFETCH(int, pending);
        PageMessageJoiner joiner(smallLimits());
        QCOMPARE(feed(joiner, slices).last, outcome);
        QCOMPARE(joiner.pendingMessages(), pending);
    }

    // Slices of several messages may come in turns; each joins with its own.
    void interleavedMessagesJoinApart()
    {
        PageMessageJoiner joiner(smallLimits());
        const Fed fed = feed(joiner, {"a:0:2:A1", "b:0:3:B1", "a:1:2:A2", "b:1:3:B2", "b:2:3:B3"});
        QCOMPARE(fed.joined, (QByteArrayList{"A1A2", "B1B2B3"}));
        QCOMPARE(joiner.pendingBytes(), 0);
    }

    // The bytes held are those of the unfinished messages; what ends is no longer counted.
    void pendingBytesFollowTheMessages()
    {
        PageMessageJoiner joiner(smallLimits());
        feed(joiner, {"a:0:2:1234", "b:0:2:é"});
        QCOMPARE(joiner.pendingBytes(), 6);
        feed(joiner, {"a:1:2:5"});
        QCOMPARE(joiner.pendingBytes(), 2);
        feed(joiner, {"b:5:6:x"});
        QCOMPARE(joiner.pendingBytes(), 0);
        QCOMPARE(joiner.pendingMessages(), 0);
    }

    // Messages of a page that the main view left are dropped once the next page loaded;
    // those begun meanwhile belong to the new page. A navigation that never loads a page
    // (refused, or a download) keeps the page and its messages.
    void pageChangesDropTheMessagesOfThePageLeft_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("page changed") << true;
        QTest::newRow("navigation refused") << false;
    }
    void pageChangesDropTheMessagesOfThePageLeft()
    {
        QFETCH(bool, loaded);
        PageMessageJoiner joiner(smallLimits());
        feed(joiner, {"old:0:2:O1"});
        joiner.pageLeaving();
        feed(joiner, {"new:0:2:N1"});
        if (loaded)
            joiner.pageLoaded();
        const Fed old = feed(joiner, {"old:1:2:O2"});
        QCOMPARE(old.last, loaded ? Outcome::outOfOrder : Outcome::joined);
        QCOMPARE(feed(joiner, {"new:1:2:N2"}).joined, QByteArrayList{"N1N2"});
        QCOMPARE(joiner.pendingMessages(), 0);
    }

    void clearDropsEverything()
    {
        PageMessageJoiner joiner(smallLimits());
        feed(joiner, {"a:0:2:x", "b:0:2:y"});
        joiner.clear();
        QCOMPARE(joiner.pendingMessages(), 0);
        QCOMPARE(joiner.pendingBytes(), 0);
        QCOMPARE(feed(joiner, {"a:1:2:x"}).last, Outcome::outOfOrder);
    }
};

QTEST_GUILESS_MAIN(TestPageMessageJoiner)
#include "tst_page_message_joiner.moc"
