#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace tamsu {

// Lets a page refuse back requests: put one on the page (or any widget inside it). While canPop
// answers false, a back request on the page's route is refused and onRefused runs instead.
// Explicit pops (a close button, popping to the first page, replacing every page) do not ask it.
class BackGuard : public QObject {
    Q_OBJECT
public:
    BackGuard(QWidget *owner, std::function<bool()> canPop, std::function<void()> onRefused = {});

    bool canPop() const { return !m_canPop || m_canPop(); }
    void refused() const;

private:
    std::function<bool()> m_canPop;
    std::function<void()> m_onRefused;
};

} // namespace tamsu
