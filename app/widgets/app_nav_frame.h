#pragma once

#include "widgets/app_bottom_nav.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace tamsu {

class DropShadow;
class SideNav;

// Places the navigation beside a page: on phones the page alone (its bottom bar shows the
// navigation), on tablets the side navigation at the left edge, wide with labels from 1200 wide
// unless compact, narrow otherwise.
class AppNavFrame : public QWidget {
    Q_OBJECT
public:
    AppNavFrame(AppBottomNav *navigation, QWidget *body, bool compact = false, QWidget *parent = nullptr);

    AppBottomNav *navigation() const { return m_navigation; }
    QWidget *body() const { return m_body; }
    bool compact() const { return m_compact; }
    // Keep the side navigation narrow even on wide screens (the home screen's studio page).
    void setCompact(bool compact);

    // The side navigation, or null while there is none (phones).
    SideNav *sideNav() const;

private:
    void rebuild();

    QPointer<AppBottomNav> m_navigation;
    QWidget *m_body;
    bool m_compact;
    QHBoxLayout *m_row;
    QPointer<SideNav> m_sideNav;
};

// The side navigation: a white column with a thin grey right border, 232 wide when extended and
// 92 when narrow: the brand, the Create control and the destinations.
class SideNav : public QWidget {
    Q_OBJECT
public:
    static constexpr int extendedWidth = 232;
    static constexpr int narrowWidth = 92;

    SideNav(AppBottomNav *nav, bool extended, QWidget *parent = nullptr);
    bool extended() const { return m_extended; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *brand();

    QPointer<AppBottomNav> m_nav;
    bool m_extended;
};

// One destination of the side navigation: a 46-high row of icon and label when extended, a
// 68-wide column of an icon pill and a small label when narrow.
class SideNavItem : public QAbstractButton {
    Q_OBJECT
public:
    SideNavItem(const QString &icon, const QString &label, bool selected, bool extended,
                QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_selected;
    bool m_extended;
};

// The labelled Create button of the wide side navigation; its colour changes over 200 ms.
class WideCreateButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 50;
    static constexpr int radius = 14;

    explicit WideCreateButton(bool enabled, QWidget *parent = nullptr);
    void setCreateEnabled(bool enabled);
    bool createEnabled() const { return m_enabled; }
    QSize sizeHint() const override { return QSize(180, buttonHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_enabled = false;
    qreal m_amount = 0; // 0 grey, 1 amber, as drawn
    QVariantAnimation m_change;
    DropShadow *m_glow;
};

} // namespace tamsu
