#pragma once

#include <QWidget>

namespace tamsu {

// The surface of a modal bottom sheet: a light panel with rounded top corners and, when asked,
// the grab handle centred at its top, above the content.
class BottomSheetFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 28;
    // The handle sits in a band of this height above the content.
    static constexpr int handleBand = 48;
    static constexpr int handleWidth = 32;
    static constexpr int handleHeight = 4;

    BottomSheetFrame(QWidget *content, bool showGrabHandle, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    bool showsGrabHandle() const { return m_showGrabHandle; }
    // The handle's rectangle in the frame.
    QRect handleRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int topBand() const;

    QWidget *m_content;
    bool m_showGrabHandle;
};

} // namespace tamsu
