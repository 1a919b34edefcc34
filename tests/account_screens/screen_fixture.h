#pragma once

#include "screens/sign_in/account_screen_timing.h"
#include "support/api_fixture.h"
#include "support/fake_clock.h"
#include "ui/page_stack.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace tamsu::test {

// A shown window holding a page stack, the fake backend and a hand-advanced clock for the
// account screens.
struct ScreenFixture {
    explicit ScreenFixture(QSize size)
    {
        timing.clock = &clock;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack;
        layout->addWidget(stack);
        window.resize(size);
        window.show();
        window.activateWindow();
    }

    template <typename Page> Page *current() const
    {
        Route *route = stack->currentRoute();
        return route ? qobject_cast<Page *>(route->widget()) : nullptr;
    }

    ApiFixture api;
    FakeClock clock;
    AccountScreenTiming timing;
    QWidget window;
    PageStack *stack = nullptr;
};

} // namespace tamsu::test
