/*
 * Times HttpAnswerReader on one body framed two ways: with a Content-Length header and chunked.
 * Each framed answer is built in memory once and fed to a fresh reader in 64 KiB pieces, and only
 * the feeding is timed. Rounds alternate which framing goes first. A single flag collects, across
 * all reads, whether the reader completed with the exact body, and that flag gives the exit code.
 */
#include "reader_road.h"

#include "bench_common/bench_util.h"
#include "net/http_answer_reader.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace tamsu::bench {

namespace {

constexpr qsizetype kPiece = 64 * 1024;

QByteArray plainAnswer(const QByteArray &body)
{
    // A 3-byte body gives the header "Content-Length: 3" followed by the body right after the
    // blank line.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray chunkedAnswer(const QByteArray &body, int chunkBytes)
{
    QByteArray raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += chunkBytes) {
        const qsizetype size = std::min<qsizetype>(chunkBytes, body.size() - at);
        raw += QByteArray::number(size, 16) + "\r\n";
        raw += QByteArrayView(body).sliced(at, size);
        raw += "\r\n";
    }
    return raw + "0\r\n\r\n";
}

// Milliseconds to read the answer; false in `whole` when the body did not come out as sent.
double read(const QByteArray &raw, const QByteArray &body, bool &whole)
{
    QElapsedTimer clock;
    clock.start();
    HttpAnswerReader reader;
    // The last piece takes what is left: 150000 raw bytes are fed as 65536, 65536 and 18928.
    for (qsizetype at = 0; at < raw.size(); at += kPiece)
        reader.feed(QByteArrayView(raw).sliced(at, std::min(kPiece, raw.size() - at)));
    const double ms = clock.nsecsElapsed() / 1e6;
    // The flag is only ever lowered, so one bad read makes the whole run report NO.
    whole = whole && reader.state() == HttpAnswerReader::State::complete && reader.body() == body;
    return ms;
}

} // namespace

int runReaderRoad(int sizeKb, int chunkBytes, int rounds)
{
    QByteArray body(qsizetype(sizeKb) * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 131 % 251);
    const QByteArray plain = plainAnswer(body);
    const QByteArray chunked = chunkedAnswer(body, chunkBytes);
    std::printf("HTTP answer reader alone: a %d KiB body, plain (%lld bytes) and in %d-byte chunks (%lld "
                "bytes), fed in %lld-byte pieces; %d rounds, alternating; load average %s\n",
                sizeKb, static_cast<long long>(plain.size()), chunkBytes,
                static_cast<long long>(chunked.size()), static_cast<long long>(kPiece), rounds,
                qPrintable(loadAverage()));
    std::printf("%6s %12s %14s\n", "round", "plain (ms)", "chunked (ms)");
    std::vector<double> plainMs;
    std::vector<double> chunkedMs;
    bool whole = true;
    for (int round = 1; round <= rounds; ++round) {
        // Odd rounds read plain first and even rounds read chunked first, so neither framing
        // always runs first.
        if (round % 2) {
            plainMs.push_back(read(plain, body, whole));
            chunkedMs.push_back(read(chunked, body, whole));
        } else {
            chunkedMs.push_back(read(chunked, body, whole));
            plainMs.push_back(read(plain, body, whole));
        }
        std::printf("%6d %12.1f %14.1f\n", round, plainMs.back(), chunkedMs.back());
        std::fflush(stdout);
    }
    // The range printed in parentheses is for the chunked reads only.
    std::printf("median: plain %.1f ms, chunked %.1f ms (%.1f-%.1f); bodies whole: %s\n",
                percentile(plainMs, 0.5), percentile(chunkedMs, 0.5),
                *std::min_element(chunkedMs.begin(), chunkedMs.end()),
                *std::max_element(chunkedMs.begin(), chunkedMs.end()), whole ? "yes" : "NO");
    return whole ? 0 : 1;
}

} // namespace tamsu::bench
