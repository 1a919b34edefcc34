#pragma once

#include "studio/app/studio_controller.h"
#include <QHash>

#include <QPointer>
#include <QWidget>

namespace tamsu {

// Hidden web views that adopt the new windows the studio shows elsewhere (in the side
// panel or another application), so that the engine's window is taken, stopped and let
// go. One sink per id of the controller's `sinkWindowIds`; a sink keeps its web view
// while others come and go, and releases its id 300 ms after its view exists.
//
// The layer covers the studio but lets every pointer event through; each sink is one
// transparent pixel at the top left corner.
class PopupSinks : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReleaseDelay{300};

    explicit PopupSinks(StudioController *controller, QWidget *parent = nullptr);

    // The sink web view for a window id, or null.
    QWidget *sinkFor(int windowId) const { return m_sinks.value(windowId); }
    int sinkCount() const { return int(m_sinks.size()); }

private:
    void rebuild();
    QWidget *makeSink(int windowId);

    QPointer<StudioController> m_controller;
    QHash<int, QWidget *> m_sinks;
};

} // namespace tamsu
