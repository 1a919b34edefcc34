#pragma once

// The real program for end-to-end roads: the host's window with the application entered, against
// the fake backend over real HTTP on 127.0.0.1. The studio's data, the web profile and the
// desktop's folders (through the XDG user-dirs file, so the program resolves them as it does on a
// desktop) live in a temporary folder. Header-only: it needs the host program's window, which the
// logic-only support library does not link.

#include "main.h"
#include "main_window.h"
#include "platform/web/web_profile.h"
#include "root/studio_app.h"
#include "screens/home/home_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "support/api_fixture.h"
#include "ui/page_stack.h"
#include "ui/route.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace tamsu::test {

class ProgramRoad {
public:
    // Generous: a busy machine may take long to start the web engine.
    static constexpr int kTimeout = 90000;

    // Prepares the folders and the environment; answers false when the temporary folder fails.
    bool prepare()
    {
        if (!m_temp.isValid())
            return false;
        qputenv("TAMSU_DATA_DIR", m_temp.filePath(QStringLiteral("data")).toUtf8());
        qunsetenv("TAMSU_DIAG");
        WebProfile::setStoragePath(m_temp.filePath(QStringLiteral("profile")));
        const QString config = m_temp.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (!dirs.open(QIODevice::WriteOnly))
            return false;
        dirs.write(
            QStringLiteral("XDG_DOWNLOAD_DIR=\"%1\"\nXDG_DOCUMENTS_DIR=\"%2\"\nXDG_PICTURES_DIR=\"%3\"\n")
                .arg(downloads(), documents(), pictures())
                .toUtf8());
        dirs.close();
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        for (const QString &folder : {downloads(), documents(), pictures()})
            QDir().mkpath(folder);
        return true;
    }

    QString downloads() const { return m_temp.filePath(QStringLiteral("Downloads")); }
    QString documents() const { return m_temp.filePath(QStringLiteral("Documents")); }
    QString pictures() const { return m_temp.filePath(QStringLiteral("Pictures")); }

    // A fresh fake backend with its user, and memory stores; before each road.
    void begin() { m_api = std::make_unique<ApiFixture>(); }
    // Closes the window and drops the backend; after each road.
    void end()
    {
        m_window.reset();
        m_api.reset();
    }

    ApiFixture &api() const { return *m_api; }
    host::MainWindow *window() const { return m_window.get(); }

    TamsuStudioApp *app() const
    {
        return m_window ? qobject_cast<TamsuStudioApp *>(m_window->engine()->view()->rootElement()) : nullptr;
    }
    PageStack *pages() const { return app() ? app()->pages() : nullptr; }
    template <typename Page> Page *current() const
    {
        PageStack *stack = pages();
        Route *route = stack ? stack->currentRoute() : nullptr;
        return route ? qobject_cast<Page *>(route->widget()) : nullptr;
    }
    // Waits until the page on top is of this kind (and no transition runs), then answers it.
    template <typename Page> Page *waitFor() const
    {
        Page *page = nullptr;
        QTest::qWaitFor([&] { return (page = current<Page>()) && !pages()->isAnimating(); }, kTimeout);
        return page;
    }

    // The program's window with the application entered, signed out.
    void launch()
    {
        m_window = std::make_unique<host::MainWindow>();
        m_window->resize(1440, 900);
        m_window->show();
        m_window->engine()->run(&tamsu_app_main);
    }

    // Launch, sign in by keys, and land on the home screen (null when a step does not come).
    HomeScreen *signIn()
    {
        launch();
        SignInScreen *screen = nullptr;
        if (!QTest::qWaitFor([&] { return (screen = current<SignInScreen>()) != nullptr; }, kTimeout))
            return nullptr;
        auto *mobile = screen->findChild<QLineEdit *>(QStringLiteral("mobileField"));
        if (!QTest::qWaitFor([&] { return mobile->isVisible(); }, kTimeout))
            return nullptr;
        QTest::keyClicks(mobile, QStringLiteral("9876543210"));
        QTest::keyClick(mobile, Qt::Key_Return);
        auto *firstBox = screen->findChild<QLineEdit *>(QStringLiteral("otpBox0"));
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == firstBox; }, kTimeout))
            return nullptr;
        for (const QChar digit : QStringLiteral("123456"))
            QTest::keyClicks(QApplication::focusWidget(), QString(digit));
        return waitFor<HomeScreen>();
    }

    // Waits until a widget is shown and nothing else (a transition's picture, a drawer's scrim, a
    // dialog's barrier) covers this point of it (its centre by default), as a user's pointer needs.
    static bool reachable(QWidget *widget, QPoint at = {})
    {
        if (!widget)
            return false;
        const QPoint point = at.isNull() ? widget->rect().center() : at;
        return QTest::qWaitFor(
            [&] {
                if (!widget->isVisible())
                    return false;
                QWidget *top = widget->window();
                QWidget *hit = top->childAt(widget->mapTo(top, point));
                return hit == widget || widget->isAncestorOf(hit);
            },
            kTimeout);
    }

    // Clicks a widget as the user does, once it is reachable; false when it never is.
    static bool click(QWidget *widget, QPoint at = {})
    {
        if (!reachable(widget, at))
            return false;
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        return true;
    }

private:
    QTemporaryDir m_temp;
    std::unique_ptr<ApiFixture> m_api;
    std::unique_ptr<host::MainWindow> m_window;
};

} // namespace tamsu::test
