#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace tamsu {

// The root of a dialog or bottom-sheet route: a barrier over the whole stack with the content
// placed on it. A click on the barrier, or a back key (Escape, Alt+Left), asks for the route to be dismissed
// when the barrier is dismissible.
class ModalLayer : public QWidget {
    Q_OBJECT
public:
    // place answers the content's rectangle within the layer's area.
    using Placement = std::function<QRect(const QRect &area, QWidget *content)>;

    ModalLayer(QWidget *content, const QColor &barrierColor, bool barrierDismissible, Placement place,
               QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QColor barrierColor() const { return m_barrierColor; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    // Places the content for the layer's current size.
    void relayout();

Q_SIGNALS:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
    QColor m_barrierColor;
    bool m_barrierDismissible;
    Placement m_place;
    bool m_pressedOnBarrier = false;
};

} // namespace tamsu
