#include "ui/modal_layer.h"

#include "ui/back_action.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tamsu {

ModalLayer::ModalLayer(QWidget *content, const QColor &barrierColor, bool barrierDismissible, Placement place,
                       QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_barrierColor(barrierColor)
    , m_barrierDismissible(barrierDismissible)
    , m_place(std::move(place))
{
    content->setParent(this);
    // The layer takes the keyboard when the dialog opens, so Escape reaches it even when the
    // content has nothing focusable.
    setFocusPolicy(Qt::ClickFocus);
}

void ModalLayer::relayout()
{
    m_content->setGeometry(m_place(rect(), m_content));
}

void ModalLayer::paintEvent(QPaintEvent *)
{
    if (m_barrierColor.alpha() == 0) {
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), m_barrierColor);
}

void ModalLayer::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ModalLayer::mousePressEvent(QMouseEvent *event)
{
    // Clicks that reach the layer itself fell on the barrier, outside the content.
    m_pressedOnBarrier = event->button() == Qt::LeftButton;
    event->accept();
}

void ModalLayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool tapped = m_pressedOnBarrier && event->button() == Qt::LeftButton &&
                        !m_content->geometry().contains(event->position().toPoint());
    m_pressedOnBarrier = false;
    if (tapped && m_barrierDismissible) {
        Q_EMIT dismissRequested();
    }
}

void ModalLayer::keyPressEvent(QKeyEvent *event)
{
    // The dialog takes the back keys: one that only its own controls close stays, and the
    // page below does not go back either.
    if (isBackKey(*event)) {
        event->accept();
        if (m_barrierDismissible && !event->isAutoRepeat())
            Q_EMIT dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tamsu
