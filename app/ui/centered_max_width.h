#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace tamsu {

// Centres a page's content and caps its width on tablets. On a phone it is the child itself,
// with neither cap nor padding; on a tablet the child, inside the padding, is at most maxWidth
// wide, centred and aligned to the top. The choice follows the window as it is resized.
class CenteredMaxWidth : public QWidget {
    Q_OBJECT
public:
    CenteredMaxWidth(QWidget *child, int maxWidth, const QMargins &padding = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }
    QMargins padding() const { return m_padding; }

    // Where the child goes in a box of the given size, for the current window.
    QRect childRect(const QSize &size) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool tablet() const;
    void watchWindow();
    void relayout();

    QPointer<QWidget> m_child;
    int m_maxWidth;
    QMargins m_padding;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace tamsu
