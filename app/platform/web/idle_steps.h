#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

class QThread;

namespace tamsu {

// Runs a fixed list of steps, one after another, while the user leaves the program alone: a
// step begins only once no input (keys, mouse, wheel, touch) has reached the application for
// the quiet time, and a pause after the step before it, so that whatever a step holds up, it
// holds up while nobody waits for an answer. A step may have a part for a worker thread (work
// that touches no object of the UI thread, such as mapping a library); the UI thread stays
// free meanwhile, and the step's UI part follows once it is done.
class IdleSteps : public QObject {
    Q_OBJECT
public:
    struct Step {
        std::function<void()> inBackground; // on a worker thread first, when set
        std::function<void()> onUiThread;   // then on the UI thread, when set
    };
    struct Timing {
        std::chrono::milliseconds quiet; // without input before each step
        std::chrono::milliseconds pause; // after each step
    };

    IdleSteps(std::vector<Step> steps, Timing timing, QObject *parent = nullptr);
    // Waits for a background part that still runs; its UI part is left out.
    ~IdleSteps() override;

    // The first step comes after `delay` at the earliest; does nothing once started.
    void start(std::chrono::milliseconds delay);
    // Every step has run.
    bool finished() const { return m_next >= m_steps.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runNextWhenQuiet();
    void finishStep();

    std::vector<Step> m_steps;
    Timing m_timing;
    size_t m_next = 0;
    bool m_started = false;
    QElapsedTimer m_sinceInput;
    QTimer m_timer;
    QThread *m_worker = nullptr;
};

} // namespace tamsu
