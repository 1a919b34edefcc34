#pragma once

// Set-up shared by the benchmarks of the application's screens (header-only): a signed-in
// session against the fake backend, a window with a page stack, and a watch on paints.

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "models/profile_state.h"
#include "support/api_fixture.h"
#include "ui/page_stack.h"

namespace tamsu::bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Signed in to a fresh fake backend, with the profile notifier the screens read installed while
// it lives.
struct SignedInSession {
    SignedInSession()
    {
        api.signIn();
        ProfileState::setInstance(&profile);
    }
    ~SignedInSession() { ProfileState::setInstance(nullptr); }
    SignedInSession(const SignedInSession &) = delete;
    SignedInSession &operator=(const SignedInSession &) = delete;

    test::ApiFixture api;
    ProfileNotifier profile;
};

// A 1440 x 900 window filled by a page stack, shown.
struct StackWindow {
    StackWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack;
        layout->addWidget(stack);
        window.resize(1440, 900);
        window.show();
    }

    QWidget window;
    PageStack *stack = nullptr;
};

// Notes when the first object that `wanted` picks is painted, in milliseconds on `clock`.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }

    std::function<bool(QObject *)> wanted;
    std::optional<double> paintedAt;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !paintedAt && wanted && wanted(watched))
            paintedAt = m_clock.nsecsElapsed() / 1e6;
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

} // namespace tamsu::bench
