#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tamsu {

// Tells a widget whose look depends on its window's size (phone or tablet, the side navigation's
// width) that the window was resized or that the widget moved into another window.
class WindowSizeWatcher : public QObject {
    Q_OBJECT
public:
    explicit WindowSizeWatcher(QWidget *widget);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();

    QWidget *m_widget;
    QPointer<QWidget> m_window;
};

} // namespace tamsu
