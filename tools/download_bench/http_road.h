#pragma once

#include <QCoro/QCoroTask>

namespace tamsu::bench {

struct HttpRoadOptions {
    int sizeMb = 1024;
    // 0: framed by Content-Length; else chunked in chunks of this many bytes.
    int chunkBytes = 0;
    int runs = 2;
};

// Studio downloads by a click in the studio page in the real engine, from a local server on
// its own thread, kept by the engine and saved through DownloadSaver: time, throughput, the
// program's memory growth and the UI thread's longest stall, per run. Needs a QApplication.
QCoro::Task<int> runHttpRoad(HttpRoadOptions options);

} // namespace tamsu::bench
