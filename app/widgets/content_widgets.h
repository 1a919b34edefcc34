#pragma once

#include "ui/theme.h"
#include "widgets/outline_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <optional>

namespace tamsu {

class Spinner;

// A rounded box painted in one colour with an optional border: cards, boxes and tiles.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const QColor &background, const QColor &border, qreal radius, QWidget *parent = nullptr);

    QColor background() const { return m_background; }
    QColor border() const { return m_border; }
    void setBorder(const QColor &border);
    void setBackground(const QColor &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QColor m_border;
    qreal m_radius;
};

// A button of the content screens: a rounded box with a centred icon and label, or a spinner in
// their place while loading (it takes no taps then). Filled, outlined, pill and icon-only forms
// are all one look with different colours.
class ContentButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor background = Qt::transparent;
        QColor disabledBackground = Qt::transparent;
        QColor foreground = Qt::black;
        QColor disabledForeground = QColor::fromRgba(0xFF9CA3AF);
        QColor border = Qt::transparent;
        qreal radius = 12;
        int height = 52;
        int minimumWidth = 0;
        int horizontalPadding = 18;
        int iconSize = 20;
        TextStyle text{15, QFont::Bold};
    };

    ContentButton(const QString &text, std::optional<OutlineIcon> icon, const Look &look,
                  QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    const Look &look() const { return m_look; }
    void setLook(const Look &look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();

    std::optional<OutlineIcon> m_icon;
    Look m_look;
    bool m_loading = false;
    Spinner *m_spinner;
};

// A rounded square tinted behind an icon in its colour.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(OutlineIcon icon, const QColor &iconColor, const QColor &background, int size, int iconSize,
             qreal radius, QWidget *parent = nullptr);
    OutlineIcon icon() const { return m_icon; }
    QColor iconColor() const { return m_iconColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OutlineIcon m_icon;
    QColor m_iconColor;
    QColor m_background;
    int m_iconSize;
    qreal m_radius;
};

// A label in a text style, wrapping when asked.
QLabel *textLabel(const QString &text, const TextStyle &style, bool wrap = false, QWidget *parent = nullptr);
// A frameless scroll area over the page's own background that scrolls vertically only.
QScrollArea *pageScrollArea(QWidget *content, QWidget *parent = nullptr);
// The square back button of the content pages: a back arrow on a small white rounded tile.
ContentButton *backTileButton(QWidget *parent = nullptr);

} // namespace tamsu

namespace tamsu {

// One row of a drawer or a sheet: an icon (on a rounded square when it has a background), the
// label, and at the end a small grey chevron, another element, or nothing. Without a tap
// action (disabled) it does not react.
class ListRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor iconColor;
        QColor iconBackground = Qt::transparent; // transparent: the icon alone
        QColor labelColor;
        bool chevron = true;
    };

    ListRow(OutlineIcon icon, const QString &label, const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    // An element shown at the row's end instead of the chevron (the row owns it); null: none.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }
    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTrailing();

    OutlineIcon m_icon;
    Look m_look;
    QWidget *m_trailing = nullptr;
};

} // namespace tamsu
