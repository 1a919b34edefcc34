#include "ui/back_action.h"

#include "ui/page_stack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace tamsu {

namespace {

class MouseBackButton : public QObject {
public:
    explicit MouseBackButton(QObject *parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton || !watched->isWidgetType())
            return false;
        auto *target = static_cast<QWidget *>(watched);
        // A popup (a menu, a list of choices) is a window of its own: it is not the page's.
        PageStack *stack = PageStack::of(target);
        if (!stack || stack->window() != target->window())
            return false;
        if (type == QEvent::MouseButtonPress)
            PageStack::backFrom(target);
        return true;
    }
};

class BackKeysOfView : public QObject {
public:
    explicit BackKeysOfView(QWidget *view)
        : QObject(view)
        , m_view(view)
    {
        // The keys go to the engine's own widget inside the view, which may be made anew.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            !m_view->isAncestorOf(static_cast<QWidget *>(watched)))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!isBackKey(*key))
            return false;
        if (!key->isAutoRepeat())
            PageStack::backFrom(m_view);
        return true;
    }

private:
    QWidget *m_view;
};

} // namespace

void takeBackKeys(QWidget *webView)
{
    new BackKeysOfView(webView);
}

bool isBackKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_Left && modifiers == Qt::AltModifier);
}

void installMouseBackButton()
{
    // One for the application, and a new one for a new application.
    static QPointer<MouseBackButton> installed;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installed)
        return;
    installed = new MouseBackButton(app);
    app->installEventFilter(installed);
}

} // namespace tamsu
