/*
 * Gives controls a keyboard focus ring and arrow-key movement. attach() sets a control's focus
 * policy, puts a RingOverlay child over it and installs the shared ControlKeys filter, which keeps
 * the overlay sized, on top and repainted, and clicks buttons on Return or Enter. The overlay
 * paints only when shows() is true: the control has the focus, is enabled, and InputKind's
 * application-wide filter saw a key press more recently than a pointer or touch press. Both
 * filters are created on first use and parented to qApp, so a QApplication must exist before
 * attach(). ArrowKeyGroup separately moves the focus among its controls, wrapping round at either
 * end.
 */
#include "ui/focus_ring.h"

#include "ui/app_colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tamsu {

namespace {

// Which input the user gave last, over the whole application: a key shows the focused
// control's ring, a press of the pointer hides it.
class InputKind : public QObject {
public:
    static InputKind &instance()
    {
        // The lambda runs once, on the first call, so the filter is installed on the application
        // exactly once however many controls attach.
        static auto *kind = [] {
            auto *made = new InputKind(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *kind;
    }

    bool keyboard() const { return m_keyboard; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            set(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            set(false);
            break;
        default:
            break;
        }
        // The filter only observes: every event still goes on to its target.
        return false;
    }

private:
    using QObject::QObject;

    void set(bool keyboard)
    {
        // Repeated keys or repeated clicks change nothing, so they cause no repaint.
        if (keyboard == m_keyboard)
            return;
        m_keyboard = keyboard;
        // Only the focused control can show a ring, so repainting it is enough to draw or clear
        // the ring when the input kind flips.
        if (QWidget *focus = QApplication::focusWidget())
            focus->update();
    }

    // Starts false, so no ring shows until the first key press.
    bool m_keyboard = false;
};

// The ring itself: a child over the whole control that takes no input and paints only while
// its control shows the ring.
class RingOverlay : public QWidget {
public:
    RingOverlay(QWidget *control, qreal radius)
        : QWidget(control)
        , m_radius(radius)
    {
        setObjectName(QStringLiteral("focusRing"));
        // Clicks pass through the overlay to the control beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // Covers the control at its current size; later resizes are followed in ControlKeys.
        setGeometry(control->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // parentWidget() is the control given to the constructor.
        if (!FocusRing::shows(parentWidget()))
            return;
        QPainter painter(this);
        FocusRing::paint(painter, rect(), m_radius);
    }

private:
    qreal m_radius;
};

// Keeps a control's ring over it and repainted as its focus comes and goes, and clicks a
// button on Return or Enter.
class ControlKeys : public QObject {
public:
    static ControlKeys &instance()
    {
        static auto *keys = new ControlKeys(qApp);
        return *keys;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because attach() installs this filter only on widgets.
        auto *control = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            control->update();
            break;
        case QEvent::Resize:
            // The ring is found again by its object name among the control's direct children.
            if (QWidget *ring = ringOf(control))
                ring->setGeometry(control->rect());
            break;
        case QEvent::ChildAdded:
            // A part added later (a spinner, a trailing element) stays under the ring.
            if (QWidget *ring = ringOf(control))
                ring->raise();
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            auto *button = qobject_cast<QAbstractButton *>(control);
            // Only the keypad modifier is allowed, so keypad Enter counts but Ctrl+Return or
            // Shift+Return go on to the control.
            if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier)) {
                if (!key->isAutoRepeat() && button->isEnabled())
                    button->click();
                // A held key or a disabled button still consumes the key, so it does not reach the
                // widgets around the button.
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;

    static QWidget *ringOf(QWidget *control)
    {
        return control->findChild<RingOverlay *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
    }
};

} // namespace

void FocusRing::attach(QWidget *control, qreal radius, Qt::FocusPolicy policy)
{
    // Makes sure the input-kind filter exists before any ring may be asked to show.
    InputKind::instance();
    control->setFocusPolicy(policy);
    // The overlay is a Qt child of the control and is deleted with it.
    new RingOverlay(control, radius);
    control->installEventFilter(&ControlKeys::instance());
}

void FocusRing::paint(QPainter &painter, const QRectF &box, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(AppColors::ink, 2));
    // The 2-pixel ink pen is centred 1 pixel in and covers 0 to 2; the 1-pixel white pen is
    // centred 2.5 in and covers 2 to 3. Radius 8 gives corner radii 7 and 5.5; radius 2 gives 1
    // and 0, the clamp keeping a small radius from going negative.
    const qreal outer = std::max<qreal>(0, radius - 1);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), outer, outer);
    painter.setPen(QPen(Qt::white, 1));
    const qreal inner = std::max<qreal>(0, radius - 2.5);
    painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
    painter.restore();
}

bool FocusRing::shows(const QWidget *control)
{
    return control->hasFocus() && control->isEnabled() && InputKind::instance().keyboard();
}

ArrowKeyGroup::ArrowKeyGroup(QObject *parent)
    : QObject(parent)
{
}

void ArrowKeyGroup::add(QWidget *control)
{
    m_controls.append(control);
    control->installEventFilter(this);
    // A deleted control is dropped from the list, so the arrow keys never reach a dangling
    // pointer.
    connect(control, &QObject::destroyed, this, [this, control] { m_controls.removeAll(control); });
}

bool ArrowKeyGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    default:
        return false;
    }
    // Only the keypad modifier is allowed, so Shift or Ctrl with an arrow is left to the control.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int count = int(m_controls.size());
    const int from = int(m_controls.indexOf(static_cast<QWidget *>(watched)));
    // Each other control is tried once, in step order; a watched widget not in the list (from -1)
    // moves nothing. With four controls, from 0 and step -1, the first try is ((0 - 1) % 4 + 4) %
    // 4 = 3, the last control.
    for (int i = 1; from >= 0 && i < count; ++i) {
        QWidget *next = m_controls.at(((from + step * i) % count + count) % count);
        if (next->isVisible() && next->isEnabled()) {
            next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // The arrow is consumed even when no other control is visible and enabled.
    return true;
}

} // namespace tamsu
