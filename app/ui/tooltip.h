#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace tamsu {

// A tooltip that shows once the pointer has rested on a widget for a given delay (the toolkit's
// default: at once) and hides when the pointer leaves or presses.
class Tooltip : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDelay{0};

    // Gives the widget the tooltip (replacing one it had); the tooltip belongs to the widget.
    static Tooltip *install(QWidget *widget, const QString &text,
                            std::chrono::milliseconds delay = defaultDelay);
    // The tooltip of a widget, or null.
    static Tooltip *of(const QWidget *widget);

    QString text() const { return m_text; }
    void setText(const QString &text);
    std::chrono::milliseconds delay() const { return m_delay; }
    // This tooltip is on screen now.
    bool isShowing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Tooltip(QWidget *widget, const QString &text, std::chrono::milliseconds delay);
    void showNow();
    void hideNow();

    QWidget *m_widget;
    QString m_text;
    std::chrono::milliseconds m_delay;
    QTimer m_timer;
    QPoint m_pointer;
    bool m_shown = false;
};

} // namespace tamsu
