/*
 * Drives HttpAnswerReader through HTTP answers and checks the state, status, reason, headers and
 * body it ends with. In the main table, each raw answer is fed in one call and again one byte at a
 * time, and both readers must agree. `close()` settles answers whose end is the connection's end.
 * The other cases check header lookup in any case, later fields replacing earlier ones, and
 * answers to HEAD. They also cover head-only reading, and the lenient and exact head rules against
 * the strict default. `feed()` and `close()` return the state they leave, which `state()` reports
 * as well.
 */
#include "net/http_answer_reader.h"

#include <QTest>

using namespace tamsu;
using State = HttpAnswerReader::State;

// Registering State as a metatype lets it travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(HttpAnswerReader::State)

// The raw answer, fed whole and then byte by byte, ends (after the peer closes, when `closed`)
// in the same state, status and body.
class TestHttpAnswerReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the raw bytes, whether the peer closes after them, and the expected state,
    // status and body. A status of 0 marks rows where no status was accepted.
    void answer_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A status line and one field shared by most rows; each row appends its framing fields and
        // the blank line that ends the head.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
        QTest::newRow("length") << head + "Content-Length: 4\r\n\r\nPNG!" << false << State::complete << 200
                                << QByteArray("PNG!");
        // Content-Length frames the body exactly: with a length of 2, "PNG!" yields "PN", and the
        // answer is complete without waiting for the rest.
        QTest::newRow("length, bytes after it ignored")
            << head + "Content-Length: 2\r\n\r\nPNG!" << false << State::complete << 200 << QByteArray("PN");
        // Only 7 of 1000 announced bytes arrive, so the reader is still reading until `close()`,
        // then fails while keeping what it had.
        QTest::newRow("length cut short") << head + "Content-Length: 1000\r\n\r\npartial" << true
                                          << State::failed << 200 << QByteArray("partial");
        // "-1" is not taken as a length, so the answer fails before any body is read.
        QTest::newRow("length not a number") << head + "Content-Length: -1\r\n\r\n"
                                             << false << State::failed << 200 << QByteArray();
        // Lengths that differ leave the body's end unknown; the same length repeated is one.
        QTest::newRow("two lengths") << head + "Content-Length: 2\r\nContent-Length: 4\r\n\r\nPNG!" << false
                                     << State::failed << 200 << QByteArray();
        // A comma list with differing values, "4, 2", fails just as two separate fields do.
        QTest::newRow("two lengths in one field")
            << head + "Content-Length: 4, 2\r\n\r\nPNG!" << false << State::failed << 200 << QByteArray();
        // One valid and one invalid length also fail together.
        QTest::newRow("a length and no length") << head + "Content-Length: 4\r\nContent-Length: x\r\n\r\nPNG!"
                                                << false << State::failed << 200 << QByteArray();
        QTest::newRow("the same length twice") << head + "Content-Length: 4\r\nContent-Length: 4\r\n\r\nPNG!"
                                               << false << State::complete << 200 << QByteArray("PNG!");
        // Blanks around the comma are ignored, so "4 ,4" counts as the one length 4.
        QTest::newRow("the same length listed twice") << head + "Content-Length: 4 ,4\r\n\r\nPNG!" << false
                                                      << State::complete << 200 << QByteArray("PNG!");
        // A trailing comma leaves an empty list element, which fails the length.
        QTest::newRow("an empty list element")
            << head + "Content-Length: 4,\r\n\r\nPNG!" << false << State::failed << 200 << QByteArray();
        // Chunk sizes are hex. In "3;x=y" the extension after ';' is skipped, and that chunk's
        // data " ab" starts with a blank, giving "partial" + " ab". The 0-size chunk and the blank
        // line end the body.
        QTest::newRow("chunked")
            << head + "Transfer-Encoding: chunked\r\n\r\n7\r\npartial\r\n3;x=y\r\n ab\r\n0\r\n\r\n"
            << false << State::complete << 200 << QByteArray("partial ab");
        // Trailer fields after the last chunk are read past; only chunk data becomes the body.
        QTest::newRow("chunked with trailer")
            << head + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Sum: 1\r\n\r\n"
            << false << State::complete << 200 << QByteArray("ok");
        // Without the 0-size chunk the answer is still reading at close and fails; chunks already
        // read stay in the body.
        QTest::newRow("chunked without its last chunk")
            << head + "Transfer-Encoding: chunked\r\n\r\n7\r\npartial\r\n"
            << true << State::failed << 200 << QByteArray("partial");
        // Size A announces ten bytes but only four arrive; those four stay in the body.
        QTest::newRow("chunked broken inside a chunk") << head + "Transfer-Encoding: chunked\r\n\r\nA\r\npart"
                                                       << true << State::failed << 200 << QByteArray("part");
        // The last chunk arrived, but the blank line ending the trailer did not.
        QTest::newRow("chunked without the trailer's end")
            << head + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"
            << true << State::failed << 200 << QByteArray("ok");
        // After the 2 bytes of a size-2 chunk a CRLF must follow; "ay" there fails the answer,
        // keeping "ok".
        QTest::newRow("chunk longer than its size")
            << head + "Transfer-Encoding: chunked\r\n\r\n2\r\nokay\r\n0\r\n\r\n"
            << false << State::failed << 200 << QByteArray("ok");
        // "zz" is not hex, so no chunk is read.
        QTest::newRow("chunk size not hex") << head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
                                            << false << State::failed << 200 << QByteArray();
        // Eighteen hex digits need 72 bits; a size beyond 64 bits fails rather than being
        // accepted.
        QTest::newRow("chunk size overflowing")
            << head + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n"
            << false << State::failed << 200 << QByteArray();
        // With neither a length nor chunking, the body runs to the connection's end, so it is
        // complete only after `close()`.
        QTest::newRow("until the connection closes")
            << head + "\r\nall of it" << true << State::complete << 200 << QByteArray("all of it");
        // The 1xx head is read past; status and body come from the final answer that follows it.
        QTest::newRow("interim answer first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + head + "Content-Length: 2\r\n\r\nok" << false
            << State::complete << 200 << QByteArray("ok");
        // A 204 answer has no body, so it is complete at its head, without framing fields or a
        // close.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false
                                    << State::complete << 204 << QByteArray();
        // The status line arrived whole, yet `status()` stays 0 because the head never ended.
        QTest::newRow("closed before the head ends")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true << State::failed << 0 << QByteArray();
        // Bytes that are not an HTTP status line fail at once, with no status.
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << State::failed << 0
                                  << QByteArray();
        // HTTP defines statuses 100 to 599 only.
        QTest::newRow("status 000") << QByteArray("HTTP/1.1 000 Zero\r\nContent-Length: 2\r\n\r\nok") << false
                                    << State::failed << 0 << QByteArray();
        // Three digits are not enough: 099 is below 100.
        QTest::newRow("status 099") << QByteArray("HTTP/1.1 099 Low\r\nContent-Length: 2\r\n\r\nok") << false
                                    << State::failed << 0 << QByteArray();
        QTest::newRow("status 600") << QByteArray("HTTP/1.1 600 High\r\nContent-Length: 2\r\n\r\nok") << false
                                    << State::failed << 0 << QByteArray();
        // 599 is the highest status accepted.
        QTest::newRow("status 599") << QByteArray("HTTP/1.1 599 Last\r\nContent-Length: 2\r\n\r\nok") << false
                                    << State::complete << 599 << QByteArray("ok");
        // A field line without ':' fails under the strict rules, though the status 200 was already
        // read.
        QTest::newRow("header without a colon") << QByteArray("HTTP/1.1 200 OK\r\nbroken\r\n\r\n") << false
                                                << State::failed << 200 << QByteArray();
        // A field longer than kMaxHeaderBytes fails as soon as the bound is passed, with no close
        // needed and no status reported.
        QTest::newRow("header far too long")
            << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(HttpAnswerReader::kMaxHeaderBytes + 10, 'x')
            << false << State::failed << 0 << QByteArray();
    }

    // Runs one table row through a reader fed whole and one fed byte by byte.
    void answer()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, closed);
        QFETCH(State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpAnswerReader whole;
        whole.feed(raw);
        // Byte-by-byte feeding splits every line, CRLF and chunk size across calls, so the reader
        // must carry partial input between feeds.
        HttpAnswerReader piecewise;
        for (char byte : raw)
            piecewise.feed(QByteArrayView(&byte, 1));
        for (HttpAnswerReader *reader : {&whole, &piecewise}) {
            // Rows framed by the connection's end must still be reading before `close()` decides
            // them.
            if (closed) {
                QCOMPARE(reader->state(), State::reading);
                reader->close();
            }
            QCOMPARE(reader->state(), state);
            QCOMPARE(reader->status(), status);
            QCOMPARE(reader->body(), body);
            // `error()` holds text exactly when the state is failed.
            QCOMPARE(reader->error().isEmpty(), state != State::failed);
        }
    }

    // A piece of 0 means the whole answer in one feed. 4099 is an odd step, so cuts fall inside
    // chunk lines.
    void manySmallChunks_data()
    {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("fed whole") << qsizetype(0);
        QTest::newRow("fed as a socket gives it") << qsizetype(64 * 1024);
        QTest::newRow("fed in odd pieces") << qsizetype(4099);
    }
    void manySmallChunks()
    {
        // A body of a quarter of a million one-byte chunks, however it is fed, arrives whole.
        QFETCH(qsizetype, piece);
        // 256 KiB gives 262,144 one-byte chunks.
        QByteArray body(256 * 1024, Qt::Uninitialized);
        QByteArray raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Each one-byte chunk takes 6 raw bytes ("1\r\n", the byte, "\r\n"), and the last chunk
        // "0\r\n\r\n" takes 5. That is 6 × 262,144 + 5 bytes beyond the head.
        raw.reserve(raw.size() + body.size() * 6 + 5);
        for (qsizetype i = 0; i < body.size(); ++i) {
            // Letters cycle a to z, so a dropped or shifted byte changes the body.
            body[i] = char('a' + i % 26);
            raw += "1\r\n";
            raw += body[i];
            raw += "\r\n";
        }
        raw += "0\r\n\r\n";
        HttpAnswerReader reader;
        // A step of 0 becomes the whole size: a single feed.
        const qsizetype step = piece > 0 ? piece : raw.size();
        for (qsizetype at = 0; at < raw.size(); at += step)
            reader.feed(QByteArrayView(raw).sliced(at, std::min(step, raw.size() - at)));
        QCOMPARE(reader.state(), State::complete);
        QVERIFY(reader.body() == body);
    }

    // Field names match in any case, and values lose surrounding blanks ("  /next " becomes
    // "/next"). An absent field gives nullopt.
    void headersAreFoundInAnyCase()
    {
        HttpAnswerReader reader;
        reader.feed(
            "HTTP/1.1 302 Found\r\nLOCATION:  /next \r\nSet-Cookie: a=1\r\nContent-Length: 0\r\n\r\n");
        QCOMPARE(reader.state(), State::complete);
        QCOMPARE(reader.header("location"), QByteArray("/next"));
        QCOMPARE(reader.header("Location"), QByteArray("/next"));
        QCOMPARE(reader.header("content-type"), std::nullopt);
    }

    // "X-Tag" and "x-tag" are one field: `headers()` keeps one entry per lowercased name. The
    // later value replaces the earlier one at the first one's place, hence x-tag before
    // content-length. The body is cut to its length, "ok".
    void laterFieldReplacesAnEarlierOne()
    {
        HttpAnswerReader reader;
        reader.feed("HTTP/1.1 200 OK\r\nX-Tag: 9\r\nContent-Length: 2\r\nx-tag: 1\r\n\r\nokay");
        QCOMPARE(reader.state(), State::complete);
        QCOMPARE(reader.body(), QByteArray("ok"));
        const QList<QPair<QByteArray, QByteArray>> fields{{"x-tag", "1"}, {"content-length", "2"}};
        QCOMPARE(reader.headers(), fields);
    }

    // An answer to HEAD has no body even with a Content-Length, so it completes at the end of its
    // head; the field is still recorded.
    void answerToHeadEndsWithItsHead()
    {
        HttpAnswerReader reader({.answersHead = true});
        QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 20026\r\n\r\n"), State::complete);
        QCOMPARE(reader.body(), QByteArray());
        QCOMPARE(reader.header("content-length"), QByteArray("20026"));
    }

    // Lenient head rules read what strict ones refuse; the body is framed the same way.
    void lenientHeadRules_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        // Under lenient rules, a first line that is not an HTTP status line is read as status 500,
        // reason "Unknown".
        QTest::newRow("no status line")
            << QByteArray("ICY 200 OK\r\nContent-Length: 2\r\n\r\nok") << 500 << QByteArray("Unknown");
        // Under lenient rules, a line without a colon is skipped, and the status and reason stay
        // as read.
        QTest::newRow("line without a name")
            << QByteArray("HTTP/1.1 404 Not Found\r\nbroken\r\nContent-Length: 2\r\n\r\nok") << 404
            << QByteArray("Not Found");
    }
    void lenientHeadRules()
    {
        QFETCH(QByteArray, raw);
        // A default-constructed reader uses the strict rules, which refuse both rows.
        HttpAnswerReader strict;
        QCOMPARE(strict.feed(raw), State::failed);
        HttpAnswerReader lenient({.head = HttpAnswerReader::HeadRules::lenient});
        QCOMPARE(lenient.feed(raw), State::complete);
        // QTEST compares against the current row's column of that name.
        QTEST(lenient.status(), "status");
        QTEST(lenient.reason(), "reason");
        QCOMPARE(lenient.body(), QByteArray("ok"));
    }
    // Statuses outside 100-599 fail by the strict and the lenient rules alike.
    void statusOutsideItsClasses_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<bool>("known");
        QTest::newRow("000") << QByteArray("HTTP/1.1 000 Zero") << false;
        QTest::newRow("099") << QByteArray("HTTP/1.1 099") << false;
        QTest::newRow("600") << QByteArray("HTTP/1.1 600 High") << false;
        // Five digits fail even though a prefix would fall in range.
        QTest::newRow("99999") << QByteArray("HTTP/1.1 99999 Big") << false;
        // A number beyond the int range still fails instead of turning into some in-range status.
        QTest::newRow("beyond int") << QByteArray("HTTP/1.1 99999999999") << false;
        // An interim 100 first does not excuse a bad final status.
        QTest::newRow("100 then 000") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 000") << false;
        QTest::newRow("100 then 200") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200") << true;
        QTest::newRow("599") << QByteArray("HTTP/1.1 599") << true;
    }
    void statusOutsideItsClasses()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(bool, known);
        const QByteArray raw = statusLine + "\r\nContent-Length: 2\r\n\r\nok";
        // Both rule sets are checked on the same bytes.
        for (const auto rules : {HttpAnswerReader::HeadRules::strict, HttpAnswerReader::HeadRules::lenient}) {
            HttpAnswerReader reader({.head = rules});
            QCOMPARE(reader.feed(raw), known ? State::complete : State::failed);
            // A failed status leaves the body empty.
            QCOMPARE(reader.body(), known ? QByteArray("ok") : QByteArray());
        }
    }

    // The head of an upgrade answer, read by exact rules: the status and the "upgrade" field
    // (its lines joined), or a failure (status 0).
    void exactHeadRules_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status"); // 0: malformed
        QTest::addColumn<QByteArray>("upgrade");
        // Exact rules still trim blanks around a value ("  websocket " becomes "websocket"), and
        // unrelated fields such as "X: 1" are kept.
        QTest::newRow("101") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade:  websocket \r\nX: 1")
                             << 101 << QByteArray("websocket");
        // The reason may be absent, and HTTP/1.0 is accepted.
        QTest::newRow("no reason, HTTP/1.0") << QByteArray("HTTP/1.0 302") << 302 << QByteArray();
        // `headerList()` joins repeated fields, in any case, in their order with ", ".
        QTest::newRow("repeated field joined")
            << QByteArray("HTTP/1.1 101 OK\r\nupgrade: a\r\nUPGRADE: b") << 101 << QByteArray("a, b");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH") << 0 << QByteArray();
        // A status needs three digits.
        QTest::newRow("two-digit status") << QByteArray("HTTP/1.1 99 Odd") << 0 << QByteArray();
        QTest::newRow("status below 100") << QByteArray("HTTP/1.1 099 Odd") << 0 << QByteArray();
        // Only versions 1.0 and 1.1 are accepted.
        QTest::newRow("HTTP/1.2") << QByteArray("HTTP/1.2 101 OK") << 0 << QByteArray();
        QTest::newRow("field without colon")
            << QByteArray("HTTP/1.1 101 OK\r\nUpgrade websocket") << 0 << QByteArray();
        // Exact rules refuse any blank in a field name or between the name and the colon.
        QTest::newRow("blank in a field name")
            << QByteArray("HTTP/1.1 101 OK\r\nUp grade: websocket") << 0 << QByteArray();
        QTest::newRow("blank before the colon")
            << QByteArray("HTTP/1.1 101 OK\r\nUpgrade : websocket") << 0 << QByteArray();
        // Lines must end with CRLF: a bare LF or a bare CR fails.
        QTest::newRow("bare line feed")
            << QByteArray("HTTP/1.1 101 OK\nUpgrade: websocket") << 0 << QByteArray();
        QTest::newRow("bare carriage return")
            << QByteArray("HTTP/1.1 101 OK\rUpgrade: websocket") << 0 << QByteArray();
        // An empty head leaves only the blank line, with no status line, which fails.
        QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
    }
    void exactHeadRules()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(QByteArray, upgrade);
        // With `headOnly` the answer ends at its head, so no body framing is needed.
        HttpAnswerReader reader({.head = HttpAnswerReader::HeadRules::exact, .headOnly = true});
        // Every head gets its ending blank line here, so rows list only their lines.
        const State state = reader.feed(QByteArray(head + "\r\n\r\n"));
        QCOMPARE(state, status != 0 ? State::complete : State::failed);
        if (state == State::failed)
            return;
        QCOMPARE(reader.status(), status);
        // An absent field gives nullopt, compared here as an empty array.
        QCOMPARE(reader.headerList("upgrade").value_or(QByteArray()), upgrade);
    }

    // Read head only, the answer ends with its first head, an interim one included, and the
    // bytes after it (another protocol's) never become a body, however they arrive.
    void headOnlyLeavesWhatFollows_data()
    {
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("fed whole") << false;
        QTest::newRow("fed byte by byte") << true;
    }
    void headOnlyLeavesWhatFollows()
    {
        QFETCH(bool, byteByByte);
        // After the 101 head come bytes of another protocol and what looks like a second HTTP
        // answer; neither may be read as body or as a new answer.
        const QByteArray raw = "HTTP/1.1 101 Switching Protocols\r\nContent-Length: 3\r\n\r\n\x81\x02hi"
                               "HTTP/1.1 200 OK\r\n\r\n";
        HttpAnswerReader reader({.headOnly = true});
        // Fed byte by byte, every feed after the head must go on returning complete, and the last
        // return is checked.
        State state = State::reading;
        if (byteByByte) {
            for (qsizetype at = 0; at < raw.size(); ++at)
                state = reader.feed(QByteArrayView(raw).sliced(at, 1));
        } else {
            state = reader.feed(raw);
        }
        QCOMPARE(state, State::complete);
        // `close()` after completion leaves the answer complete.
        QCOMPARE(reader.close(), State::complete);
        QCOMPARE(reader.status(), 101);
        QCOMPARE(reader.reason(), QByteArray("Switching Protocols"));
        // Content-Length is recorded as a field but frames no body in head-only mode.
        QCOMPARE(reader.header("content-length"), QByteArray("3"));
        QCOMPARE(reader.body(), QByteArray());
    }

    // `header()` gives the last value of a repeated field, and `headerList()` gives all its values
    // in order, joined with ", ". Both give nullopt for an absent field.
    void headerListJoinsRepeatedFields()
    {
        HttpAnswerReader reader;
        reader.feed("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nX: 1\r\nCONNECTION: Upgrade\r\n"
                    "Content-Length: 0\r\n\r\n");
        QCOMPARE(reader.state(), State::complete);
        QCOMPARE(reader.headerList("Connection"), QByteArray("keep-alive, Upgrade"));
        QCOMPARE(reader.header("connection"), QByteArray("Upgrade"));
        QCOMPARE(reader.headerList("x"), QByteArray("1"));
        QCOMPARE(reader.headerList("upgrade"), std::nullopt);
    }
};

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHttpAnswerReader)
#include "tst_http_answer_reader.moc"
