/*
 * Checks parseHttpResponse, which turns the raw bytes of an HTTP/1.x answer into a ResponseParse
 * holding either a response or an error text, never both. The head ends at the first CR LF CR LF.
 * The status line, headers, content type and charset are read from it, with text/html and utf-8 as
 * defaults. The body is framed by chunked encoding, by Content-Length or by the end of the bytes,
 * and answers to HEAD and 304 answers carry none. Interim 1xx answers are skipped, and the error
 * rows fix the exact texts that callers log.
 */
#include "screens/in_app_browser/proxied_response.h"

#include <QTest>

using namespace tamsu;

class TestHttp1Response : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The head ends at the first CR LF CR LF; without one there is no answer.
    void endsTheHeadAtTheFirstBlankLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray() << QByteArray("no bytes") << QByteArray();
        QTest::newRow("three bytes") << QByteArray("\r\n\r") << QByteArray("no end of the header block")
                                     << QByteArray();
        // An empty head with nothing after it is still accepted.
        QTest::newRow("only the end") << QByteArray("\r\n\r\n") << QByteArray() << QByteArray();
        QTest::newRow("first of two") << QByteArray("HTTP/1.1 200 OK\r\n\r\nbody\r\n\r\n") << QByteArray()
                                      << QByteArray("body\r\n\r\n");
        // Only CR LF pairs end lines; a bare line feed never closes the head.
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\n\nbody")
                                         << QByteArray("no end of the header block") << QByteArray();
    }
    void endsTheHeadAtTheFirstBlankLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, error);
        const ResponseParse parsed = parseHttpResponse(bytes);
        QCOMPARE(parsed.error, error);
        QCOMPARE(parsed.response.has_value(), error.isEmpty());
        if (parsed.response)
            QTEST(parsed.response->body, "body");
    }

    void takesAnswersApart_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\nPNG") << 200
                               << QByteArray("OK") << QByteArray("image/png") << QByteArray("utf-8")
                               << QByteArray("PNG");
        QTest::newRow("no content type")
            << QByteArray("HTTP/1.0 404 Not Found\r\nX: y\r\n\r\nmissing") << 404 << QByteArray("Not Found")
            << QByteArray("text/html") << QByteArray("utf-8") << QByteArray("missing");
        // Blanks around the type are trimmed and its parameters dropped. The last charset
        // parameter is taken, its value cut before the "!".
        QTest::newRow("last charset wins")
            << QByteArray("HTTP/1.1 200 OK\r\ncontent-type:  text/css ; charset=latin-1; x=1; "
                          "charset=UTF_8!\r\n\r\n")
            << 200 << QByteArray("OK") << QByteArray("text/css") << QByteArray("UTF_8") << QByteArray();
        // Header names match without regard to case, and the later value replaces the earlier one.
        QTest::newRow("later header replaces")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCONTENT-TYPE: application/json\r\n\r\n{}")
            << 200 << QByteArray("OK") << QByteArray("application/json") << QByteArray("utf-8")
            << QByteArray("{}");
        QTest::newRow("unreadable status line")
            << QByteArray("ICY 200 OK\r\n\r\nstream") << 500 << QByteArray("Unknown")
            << QByteArray("text/html") << QByteArray("utf-8") << QByteArray("stream");
        // A status line with only a code gives an empty reason.
        QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 204\r\n\r\n") << 204 << QByteArray()
                                          << QByteArray("text/html") << QByteArray("utf-8") << QByteArray();
        // Blanks between the code and the reason are skipped; blanks inside the reason are kept.
        QTest::newRow("reason with blanks")
            << QByteArray("HTTP/1.1 302   Found It\r\nLocation: /x\r\n\r\n") << 302 << QByteArray("Found It")
            << QByteArray("text/html") << QByteArray("utf-8") << QByteArray();
        // Sizes are hexadecimal and chunk extensions after ";" are ignored: 4 + 6 + 0xB (11) bytes
        // make the 21-byte body. Trailer lines after the last chunk are dropped.
        QTest::newRow("chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n"
                          "4\r\nWiki\r\n6;ext=1\r\npedia \r\nB\r\nin chunks.!\r\n0\r\nTrailer: x\r\n\r\n")
            << 200 << QByteArray("OK") << QByteArray("text/plain") << QByteArray("utf-8")
            << QByteArray("Wikipedia in chunks.!");
        // A line with an empty name or with no colon is ignored rather than refused.
        QTest::newRow("lines without a name are skipped")
            << QByteArray("HTTP/1.1 200 OK\r\n: no name\r\nfolded line\r\nContent-Type: a/b\r\n\r\nx") << 200
            << QByteArray("OK") << QByteArray("a/b") << QByteArray("utf-8") << QByteArray("x");
        QTest::newRow("bytes past Content-Length dropped")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello, and more") << 200
            << QByteArray("OK") << QByteArray("text/html") << QByteArray("utf-8") << QByteArray("hello");
        QTest::newRow("Content-Length zero")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << 200 << QByteArray("OK")
            << QByteArray("text/html") << QByteArray("utf-8") << QByteArray();
        // When both are present, Transfer-Encoding: chunked decides the framing and Content-Length
        // is ignored.
        QTest::newRow("chunked wins over Content-Length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "2\r\nok\r\n0\r\n\r\n")
            << 200 << QByteArray("OK") << QByteArray("text/html") << QByteArray("utf-8") << QByteArray("ok");
        QTest::newRow("not modified has no body")
            << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 20\r\n\r\n") << 304
            << QByteArray("Not Modified") << QByteArray("text/html") << QByteArray("utf-8") << QByteArray();
        // Only the first blank line splits head from body, so later CR LF CR LF and NUL bytes stay
        // in the body.
        QTest::newRow("binary body kept")
            << (QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray("\0\r\n\r\n\xff", 6)) << 200
            << QByteArray("OK") << QByteArray("text/html") << QByteArray("utf-8")
            << QByteArray("\0\r\n\r\n\xff", 6);
    }
    void takesAnswersApart()
    {
        QFETCH(QByteArray, answer);
        const ResponseParse parsed = parseHttpResponse(answer);
        QVERIFY2(parsed.response, parsed.error.constData());
        QTEST(parsed.response->statusCode, "status");
        QTEST(parsed.response->reasonPhrase, "reason");
        QTEST(parsed.response->contentType, "contentType");
        QTEST(parsed.response->charset, "charset");
        QTEST(parsed.response->body, "body");
    }

    void headersAreLowerCaseAndTrimmed()
    {
        // The name is trimmed before the colon and the value is split at the first colon only,
        // which keeps "a: b" whole. A repeated name keeps one entry holding the last value.
        const ResponseParse parsed = parseHttpResponse(
            "HTTP/1.1 200 OK\r\nX-Thing :  a: b  \r\nSet-Cookie: one\r\nset-cookie: two\r\n\r\n");
        QVERIFY(parsed.response);
        const QList<QPair<QByteArray, QByteArray>> expected{{"x-thing", "a: b"}, {"set-cookie", "two"}};
        QCOMPARE(parsed.response->headers, expected);
    }

    void refusesMalformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no bytes") << QByteArray() << QByteArray("no bytes");
        QTest::newRow("no header end") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n")
                                       << QByteArray("no end of the header block");
        // kMaxHeaderBlock bytes of header are refused even though the head does end.
        QTest::newRow("huge header block")
            << (QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(kMaxHeaderBlock, 'a') + "\r\n\r\nbody")
            << QByteArray("header block too large");
        const QByteArray chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Eighteen hex digits do not fit the size type and count as no hex number.
        QTest::newRow("chunk size overflows") << (chunked + "FFFFFFFFFFFFFFFFFF\r\nx\r\n0\r\n\r\n")
                                              << QByteArray("chunk size is not a hexadecimal number");
        // 0x10 is 16, more than the 5 bytes that follow.
        QTest::newRow("chunk size lies high") << (chunked + "10\r\nshort\r\n0\r\n\r\n")
                                              << QByteArray("chunk longer than the body that arrived");
        // After 2 bytes the chunk must be followed by CR LF, but more data comes instead.
        QTest::newRow("chunk size lies low")
            << (chunked + "2\r\nlonger\r\n0\r\n\r\n") << QByteArray("chunk does not end where its size says");
        QTest::newRow("body cut short")
            << (chunked + "5\r\nhello\r\n5\r\nwor") << QByteArray("chunk longer than the body that arrived");
        QTest::newRow("no last chunk")
            << (chunked + "5\r\nhello\r\n") << QByteArray("chunk size line cut short");
        QTest::newRow("negative size")
            << (chunked + "-5\r\nhello\r\n0\r\n\r\n") << QByteArray("chunk size is not a hexadecimal number");
        QTest::newRow("empty size") << (chunked + "\r\nhello\r\n0\r\n\r\n")
                                    << QByteArray("chunk size is not a hexadecimal number");
        QTest::newRow("body shorter than its Content-Length")
            << (QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 20026\r\n\r\n") + QByteArray(5000, 'j'))
            << QByteArray("body cut short: 5000 of 20026 bytes");
        // A sign is refused, although the digits alone would be a valid length.
        QTest::newRow("Content-Length with a sign")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello")
            << QByteArray("Content-Length is no length");
        QTest::newRow("Content-Length list that differs")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello")
            << QByteArray("Content-Length values differ");
        // A status outside 100 to 599 is refused instead of read as 500.
        QTest::newRow("status beyond any class")
            << QByteArray("HTTP/1.1 99999999999 Big\r\n\r\n")
            << QByteArray("the answer's status is not one of 100 to 599");
        QTest::newRow("Content-Length too large")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello")
            << QByteArray("Content-Length is no length");
    }
    void answerToHeadHasNoBody()
    {
        const QByteArray answer("HTTP/1.1 200 OK\r\nContent-Length: 20026\r\n\r\n");
        // The second argument marks the answer as one to HEAD: the announced length is kept as a
        // header but no body is expected.
        const ResponseParse parsed = parseHttpResponse(answer, true);
        QVERIFY2(parsed.response, parsed.error.constData());
        QCOMPARE(parsed.response->body, QByteArray());
        QCOMPARE(parsed.response->header("content-length"), QByteArray("20026"));
        // The same bytes parsed as an answer to GET are refused because the body falls short.
        QVERIFY(!parseHttpResponse(answer).response);
    }

    void refusesMalformedAnswers()
    {
        QFETCH(QByteArray, answer);
        const ResponseParse parsed = parseHttpResponse(answer);
        QVERIFY(!parsed.response);
        QTEST(parsed.error, "error");
    }

    void decodesLargestChunkThatFits()
    {
        const QByteArray head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray data(100000, 'z');
        // 100000 bytes are announced as hexadecimal 186a0, and the chunk fills the body exactly.
        const ResponseParse parsed =
            parseHttpResponse(head + QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n0\r\n\r\n");
        QVERIFY2(parsed.response, parsed.error.constData());
        QCOMPARE(parsed.response->body, data);
        // A size just one past what is there is a lie.
        const QByteArray lying = QByteArray::number(data.size() + 1, 16) + "\r\n" + data + "\r\n0\r\n\r\n";
        QVERIFY(!parseHttpResponse(head + lying).response);
    }

    // An interim answer is not the answer: the real one after it is what the web view gets.
    void skipsInterimAnswers()
    {
        // Headers of the 103 answer are not merged into the final answer.
        const ResponseParse parsed =
            parseHttpResponse("HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\nHTTP/1.1 200 "
                              "OK\r\nContent-Length: 2\r\n\r\nok");
        QVERIFY2(parsed.response, parsed.error.constData());
        QCOMPARE(parsed.response->statusCode, 200);
        QCOMPARE(parsed.response->body, QByteArray("ok"));
        QCOMPARE(parsed.response->header("link"), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestHttp1Response)
#include "tst_http1_response.moc"
