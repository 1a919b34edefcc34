#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tamsu {

class DropShadow;
class PageStack;
struct PageTransition;

// The navigation tab that a page belongs to.
enum class AppNavTab { home, library, alerts, none };
// "AppNavTab." followed by the value's name.
QString toString(AppNavTab tab);

// The navigation of the signed-in pages: on phones a bar at the bottom of the page with Home,
// Library, the central Create button and Alerts; on tablets it draws nothing and AppNavFrame shows
// the same destinations beside the page. A page builds one and hands it to its AppNavFrame as
// well as placing it as its bottom bar.
class AppBottomNav : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    struct Destination {
        AppNavTab tab;
        QString icon; // resource of the icon
        QString label;
        void (AppBottomNav::*onTap)(QWidget *context);
    };

    // onCreate none: Create goes back to the first page; onHome none: Home goes back to the first
    // page unless current is home.
    explicit AppBottomNav(AppNavTab current, Action onCreate = {}, bool createEnabled = true,
                          Action onHome = {}, QWidget *parent = nullptr);

    AppNavTab current() const { return m_current; }
    bool createEnabled() const { return m_createEnabled; }
    void setCreateEnabled(bool enabled);
    void setOnCreate(Action onCreate);
    void setOnHome(Action onHome);
    bool hasOnCreate() const { return bool(m_onCreate); }
    bool hasOnHome() const { return bool(m_onHome); }

    // Home, Library and Alerts, in this order.
    static const QList<Destination> &destinations();

    // The actions, each run with the widget that was tapped (it finds the page stack).
    void goHome(QWidget *context);
    void goLibrary(QWidget *context);
    void goAlerts(QWidget *context);
    void create(QWidget *context);

    // The bar is drawn (phones); on tablets the navigation takes no space here.
    bool drawsBar() const;

    static constexpr int barHeight = 74;
    static constexpr int cornerRadius = 22;
    // How the navigation's pushes enter: a 180 ms fade on tablets, the platform's default on
    // phones.
    static PageTransition routeTransition(const QWidget *context);
    // Pushes `page` on the page stack of `context` with the navigation's transition (deletes it
    // when there is no stack).
    static void pushPage(QWidget *context, QWidget *page);

Q_SIGNALS:
    // The Create state or an action changed; the side navigation follows.
    void changed();
    // Library or Alerts was tapped (on `context`) on a page of another tab; the screen that
    // owns the navigation opens that tab's screen.
    void tabChosen(tamsu::AppNavTab tab, QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followWindow();

    AppNavTab m_current;
    Action m_onCreate;
    bool m_createEnabled;
    Action m_onHome;
    class CreateButton *m_createButton;
};

// One destination of the bottom bar: the icon, a small amber dot under it when selected, the
// label; the whole padded area takes taps.
class NavItem : public QAbstractButton {
    Q_OBJECT
public:
    NavItem(const QString &icon, const QString &label, bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(64, 56); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_selected;
};

// The square plus button of the bottom bar and of the narrow side navigation: amber with a glow
// and a hand pointer when enabled, light grey and deaf to taps otherwise.
class CreateButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int extent = 54;
    static constexpr int radius = 18;

    explicit CreateButton(bool enabled, QWidget *parent = nullptr);
    void setCreateEnabled(bool enabled);
    bool createEnabled() const { return m_enabled; }
    QSize sizeHint() const override { return QSize(extent, extent); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_enabled = false;
    DropShadow *m_glow;
};

} // namespace tamsu
