/*
 * Draws an endless loading arc that spins only while the widget is visible: showing starts a
 * looping 0-to-1 animation of 1333 ms, hiding stops it. Each animation step triggers a repaint,
 * and the paint event derives the arc's angles from the current value.
 */
#include "widgets/spinner.h"

#include <QPainter>

namespace tamsu {

Spinner::Spinner(const QColor &color, int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_diameter(diameter)
    , m_strokeWidth(strokeWidth)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(1.0);
    m_turn.setDuration(1333);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::paintEvent(QPaintEvent *)
{
    const qreal t = m_turn.currentValue().toReal();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = m_strokeWidth / 2;
    // The pen is centred on the path, so insetting by half its width keeps the whole stroke inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc turns once per loop and breathes between a short and a long sweep.
    const qreal sweep = 40 + 220 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    // The start falls from 0 to -720 degrees per loop. At t = 0.5 the sweep is 40 + 220 * 1 = 260
    // degrees and the start is -360. Qt takes angles in sixteenths of a degree, hence the factor
    // 16.
    const qreal start = -t * 360 * 2;
    painter.drawArc(box, qRound(start * 16), qRound(-sweep * 16));
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}

} // namespace tamsu
