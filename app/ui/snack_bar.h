#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

#include "ui/theme.h"

namespace tamsu {

class PageStack;

// One floating snack bar: a text on a coloured, rounded bar with an optional leading icon, shown
// for a while at the bottom of the window.
struct SnackBar {
    // The toolkit's default display time.
    static constexpr std::chrono::milliseconds defaultDuration{4000};
    static constexpr int cornerRadius = 10;

    QString text;
    QColor background = Theme::snackBarBackground;
    QColor foreground = Qt::white;
    QIcon icon;
    std::chrono::milliseconds duration = defaultDuration;
};

// Which snack bar is shown and for how long. A new one replaces the one shown at once; the shown
// one leaves when its duration has passed.
class SnackBarController : public QObject {
    Q_OBJECT
public:
    explicit SnackBarController(QObject *parent = nullptr);

    void show(const SnackBar &snackBar);
    // Takes the shown snack bar away before its time.
    void hide();

    bool isShowing() const { return m_current.has_value(); }
    // The snack bar shown; only meaningful while isShowing().
    const SnackBar &current() const { return *m_current; }
    // Time left before the shown snack bar leaves.
    std::chrono::milliseconds remaining() const;
    // Counts the snack bars shown so far; a replacement is a new one.
    int serial() const { return m_serial; }

Q_SIGNALS:
    // A snack bar was shown (a new one or a replacement) or the shown one left.
    void changed();

private:
    std::optional<SnackBar> m_current;
    QTimer m_timer;
    int m_serial = 0;
};

// Shows a snack bar over the page stack that holds the widget; false when it is in none.
bool showSnackBar(const QWidget *context, const SnackBar &snackBar);

// Marks a page's bottom bar: the snack bar floats above it while the page is shown.
void setSnackBarAnchor(QWidget *bottomBar);

// Draws the controller's snack bar over a page stack: it fades in, stays while the controller
// shows it and fades out; a replacement appears at once in its place.
class SnackBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int marginLeft = 15;
    static constexpr int marginRight = 15;
    static constexpr int marginBottom = 10;
    static constexpr int paddingHorizontal = 16;
    static constexpr int paddingVertical = 14;
    static constexpr int iconSize = 24;
    static constexpr int iconGap = 12;
    static constexpr int minimumHeight = 48;
    static constexpr std::chrono::milliseconds fadeDuration{250};

    SnackBarView(SnackBarController *controller, PageStack *stack);

    // The bar's rectangle in the stack's coordinates (without its shadow).
    QRect barRect() const;
    qreal opacity() const { return m_opacity; }
    // The bar is fading in or out.
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    // Places the bar for the stack's size and the shown page's bottom bar.
    void relayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void onChanged();
    int bottomLimit() const;
    QRect textRect(const QRect &bar) const;

    SnackBarController *m_controller;
    PageStack *m_stack;
    // What is drawn: the shown snack bar, or the one fading out.
    std::optional<SnackBar> m_shown;
    QVariantAnimation m_fade;
    qreal m_opacity = 0;
    QRect m_bar;
};

} // namespace tamsu
