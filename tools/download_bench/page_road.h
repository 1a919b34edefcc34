#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

namespace tamsu::bench {

struct PageRoadOptions {
    QList<int> sizesMb{1, 20, 100};
    int rounds = 3;
    // "whole", "link", "blob" and/or "idle" (nothing sent), taken in turns within each round.
    QStringList modes{QStringLiteral("link"), QStringLiteral("blob")};
};

// Downloads that a studio page in the real engine makes, through the page bridge, the studio
// controller and the saver: the UI thread's longest stall and the time from the page's
// message to the saved file, per size and mode. Needs a QApplication.
QCoro::Task<int> runPageRoad(PageRoadOptions options);

} // namespace tamsu::bench
