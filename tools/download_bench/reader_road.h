#pragma once

namespace tamsu::bench {

// The studio's HTTP answer reader alone: the same body framed plain (Content-Length) and
// chunked in chunks of `chunkBytes`, fed in 64 KiB pieces as a socket hands them over; prints
// the time each framing takes, in alternating rounds. Returns 0 when every body came out whole.
int runReaderRoad(int sizeKb, int chunkBytes, int rounds);

} // namespace tamsu::bench
