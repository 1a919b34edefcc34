#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace tamsu {

class TransitionOverlay;

// A page's end drawer: a panel that slides in from the trailing edge over the dimmed page and
// closes on a click beside it (or Escape). The panel is built each time the drawer opens and
// deleted when it closes.
class EndDrawer : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *()>;
    static constexpr std::chrono::milliseconds slideDuration{246};

    // host is the page the drawer covers; the drawer belongs to it.
    EndDrawer(QWidget *host, Builder builder);
    ~EndDrawer() override;

    void open();
    void close();
    bool isOpen() const { return m_layer != nullptr; }
    // The panel while the drawer is open.
    QWidget *panel() const;
    QWidget *host() const { return m_host; }

    QColor scrimColor() const { return m_scrimColor; }
    void setScrimColor(const QColor &color) { m_scrimColor = color; }

    // The drawer whose panel holds a widget, or null.
    static EndDrawer *of(const QWidget *widget);

Q_SIGNALS:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishOverlay();
    void slide(const QPixmap &base, const QPixmap &panel, const QRect &panelRect, bool opening);

    QWidget *m_host;
    Builder m_builder;
    QColor m_scrimColor = QColor(0, 0, 0, 138);
    QPointer<QWidget> m_layer;
    QPointer<TransitionOverlay> m_overlay;
    QPointer<QWidget> m_savedFocus;
};

} // namespace tamsu
