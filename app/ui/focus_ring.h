#pragma once

#include <QList>
#include <QObject>

class QPainter;
class QRectF;
class QWidget;

namespace tamsu {

// The keyboard's way through our controls, custom-painted or styled. A control given a ring here
// is reached by Tab and Shift+Tab, a button among them is clicked by Return and Enter as by
// Space, and a ring is drawn over its edge while it has the focus and the keyboard was used
// last, as a browser's :focus-visible: a click gives the focus without a ring, the next key
// shows it. The ring is a 2-pixel ink line with a white line inside it, so it stands out from
// light and dark surroundings alike; it lies over the control, whatever the control paints.
namespace FocusRing {

// `radius` is the corner radius of the control's shape; `policy` how it takes the focus (Tab
// only: a click leaves the focus where the user was typing).
void attach(QWidget *control, qreal radius, Qt::FocusPolicy policy = Qt::StrongFocus);
// Whether the control shows its ring now.
bool shows(const QWidget *control);
// Draws the ring inside `box`, for a control that rings a part of itself (a grid's current tile).
void paint(QPainter &painter, const QRectF &box, qreal radius);

} // namespace FocusRing

// A row or column of controls that the arrow keys move through, coming round at either end
// (the navigation's destinations). Tab still reaches each of them. The group belongs to its
// parent; a control deleted leaves it.
class ArrowKeyGroup : public QObject {
    Q_OBJECT
public:
    explicit ArrowKeyGroup(QObject *parent);
    void add(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_controls;
};

} // namespace tamsu
