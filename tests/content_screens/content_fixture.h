#pragma once

#include "models/profile_state.h"
#include "support/api_fixture.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace tamsu::test {

// A shown window holding a page stack whose first page stands for the home screen, a signed-in
// fake backend and a private profile state.
struct ContentFixture {
    explicit ContentFixture(QSize size = QSize(420, 860))
    {
        QApplication::setEffectEnabled(Qt::UI_General, false);
        ProfileState::setInstance(&profile);
        api.signIn();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack;
        layout->addWidget(stack);
        home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        stack->push(home, PageTransition::none());
        window.resize(size);
        window.show();
        window.activateWindow();
    }
    ~ContentFixture()
    {
        PageStack::clearNextAnswers();
        ProfileState::setInstance(nullptr);
    }

    // Pushes a page without animation and answers it.
    template <typename Page> Page *open(Page *page)
    {
        stack->push(page, PageTransition::none());
        return page;
    }

    template <typename Page> Page *current() const
    {
        Route *route = stack->currentRoute();
        return route ? qobject_cast<Page *>(route->widget()) : nullptr;
    }

    ApiFixture api;
    ProfileNotifier profile;
    QWidget window;
    PageStack *stack = nullptr;
    QWidget *home = nullptr;
};

} // namespace tamsu::test
