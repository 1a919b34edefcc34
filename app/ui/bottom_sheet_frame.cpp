/*
 * Paints a sheet surface with rounded top corners and an optional grab handle, and places the
 * content below a top band whose height depends on whether the handle is shown. The size hints add
 * that band to the content's preferred size, and each resize gives the content the rest of the
 * frame, so the hints and the geometry agree.
 */
#include "ui/bottom_sheet_frame.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/modal_layer.h"
#include "ui/theme.h"
#include "ui/widget_sizes.h"

namespace tamsu {

BottomSheetFrame::BottomSheetFrame(QWidget *content, bool showGrabHandle, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_showGrabHandle(showGrabHandle)
{
    content->setParent(this);
}

int BottomSheetFrame::topBand() const
{
    // With the handle the band is 48 pixels; without it, half the corner radius, 14, keeps the
    // content clear of the rounded corners.
    return m_showGrabHandle ? handleBand : cornerRadius / 2;
}

QRect BottomSheetFrame::handleRect() const
{
    // Centred in the band both ways: at width 360 the handle sits at (164, 22) and is 32 by 4.
    return QRect((width() - handleWidth) / 2, (handleBand - handleHeight) / 2, handleWidth, handleHeight);
}

QSize BottomSheetFrame::sizeHint() const
{
    const QSize content = preferredSize(m_content);
    return QSize(content.width(), content.height() + topBand());
}

int BottomSheetFrame::heightForWidth(int width) const
{
    return preferredHeight(m_content, width) + topBand();
}

void BottomSheetFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    const qreal r = cornerRadius;
    const QRectF box = rect();
    // Only the top corners are rounded; the sheet stands on the bottom edge.
    surface.moveTo(box.left(), box.bottom() + 1);
    surface.lineTo(box.left(), box.top() + r);
    // This arc from 180 to 90 degrees rounds the top-left corner; the next one, from 90 to 0,
    // rounds the top-right.
    surface.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    surface.lineTo(box.right() + 1 - r, box.top());
    surface.arcTo(QRectF(box.right() + 1 - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    surface.lineTo(box.right() + 1, box.bottom() + 1);
    surface.closeSubpath();
    p.fillPath(surface, Theme::sheetBackground);
    if (m_showGrabHandle) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::sheetHandle);
        // A corner radius of half the height makes the handle a pill.
        p.drawRoundedRect(handleRect(), handleHeight / 2.0, handleHeight / 2.0);
    }
}

void BottomSheetFrame::resizeEvent(QResizeEvent *)
{
    const int top = topBand();
    // The content gets the full width and every pixel below the band.
    m_content->setGeometry(0, top, width(), height() - top);
}

} // namespace tamsu
