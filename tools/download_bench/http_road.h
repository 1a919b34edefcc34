#pragma once

#include <QCoro/QCoroTask>

namespace tamsu::bench {

struct HttpRoadOptions {
    int sizeMb = 1024;
    // 0: framed by Content-Length; else chunked in chunks of this many bytes.
    int chunkBytes = 0;
    int runs = 2;
};

// Studio HTTP downloads through DownloadSaver from a local server on its own thread: time,
// throughput, the program's memory growth and the UI thread's longest stall, per run. Needs
// a QApplication.
QCoro::Task<int> runHttpRoad(HttpRoadOptions options);

} // namespace tamsu::bench
