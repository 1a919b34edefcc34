/*
 * Draws each shared file as a square tile and lays the tiles out in a wrapping grid. A tile
 * decodes an image file's picture on a small background pool through decodePreview and repaints
 * when the picture arrives. Until then, and for files that are not images, it shows the extension
 * and name instead. Taps by mouse or keyboard call back without arguments, and the grid turns that
 * into the file's index. The grid only appends tiles for files beyond those it already has, so the
 * index a tile reports is its position when it was made.
 */
#include "studio/phone/send_to_phone_tiles.h"

#include "studio/phone/send_to_phone_session.h"
#include "studio/phone/tile_name.h"
#include "ui/focus_ring.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "utils/file_names.h"

#include <QCoro/QCoroFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tamsu {

namespace {

constexpr int kTileMargin = 6;
// One tile plus a margin on each side: 150 + 2 x 6 = 162 pixels per grid cell.
constexpr int kTileCell = SendToPhoneTile::kSide + 2 * kTileMargin;
constexpr std::chrono::milliseconds kTileTooltipDelay{400};

const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);
const QColor kDarkGrey = QColor::fromRgba(0xFF3F3F46);

// Tiles decode on a few low-priority threads of their own: thirty large images decoded at
// once on every core starve the UI thread.
QThreadPool *decodePool()
{
    // Created once on first use and never deleted; with two threads at most, no more than two
    // pictures decode at a time.
    static QThreadPool *s_pool = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(2);
        pool->setThreadPriority(QThread::LowPriority);
        return pool;
    }();
    return s_pool;
}

} // namespace

SendToPhoneTile::SendToPhoneTile(std::shared_ptr<SharedFile> file, std::function<void()> onTap,
                                 QWidget *parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_onTap(std::move(onTap))
{
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_file->name);
    FocusRing::attach(this, 8);
    Tooltip::install(this, m_file->name + QStringLiteral(" \u00b7 ") + humanSize(m_file->bytes.size()),
                     kTileTooltipDelay);
    // Only image mime types are decoded; the coroutine starts here, its task is not kept, and its
    // end is guarded by a pointer check.
    if (m_file->isImage())
        decode();
}

void SendToPhoneTile::mousePressEvent(QMouseEvent *event)
{
    // Only the left button taps, and it does so on press, not on release.
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
}

void SendToPhoneTile::keyPressEvent(QKeyEvent *event)
{
    // Only the keypad modifier is tolerated, so keypad Enter taps while Shift+Space or Ctrl+Return
    // goes to the base class.
    const bool tap =
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier);
    if (!tap) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key's repeats are swallowed rather than passed on, so holding Space toggles once.
    if (!event->isAutoRepeat() && m_onTap)
        m_onTap();
}

void SendToPhoneTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    // Everything up to the selection is clipped to the rounded 8-pixel corners.
    painter.setClipPath(clip);
    painter.fillRect(box, Theme::studioDarkGrey);
    if (!m_picture.isNull()) {
        // Cropped to fill the tile.
        const QSizeF cover = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((box.width() - cover.width()) / 2, (box.height() - cover.height()) / 2,
                            cover.width(), cover.height());
        painter.drawImage(target, m_picture);
    } else if (!m_decoding) {
        paintExtension(painter);
    }
    if (!m_file->selected)
        painter.fillRect(box, QColor(11, 11, 13, 150));
    // Above the dimming, so that the name of an unselected file still reads.
    if (m_picture.isNull() && !m_decoding)
        paintName(painter);
    // The border and disc are drawn unclipped and after the dimming, so they stay bright on
    // unselected tiles.
    painter.setClipping(false);
    paintSelection(painter, box);
}

// The border, and the disc at the top right: a check on yellow when selected, else empty.
void SendToPhoneTile::paintSelection(QPainter &painter, const QRectF &box)
{
    const bool selected = m_file->selected;
    const qreal border = selected ? 4 : 1;
    painter.setPen(QPen(selected ? Theme::studioYellow : kDarkGrey, border));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the whole stroke inside
    // the tile: 2 pixels in for the 4-pixel selected border.
    painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);

    // A 26-pixel disc 8 pixels from the top and right edges; on the 150-pixel tile it starts at x
    // = 116.
    const QRectF disc(box.right() - 8 - 26, 8, 26, 26);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::studioYellow);
        painter.drawEllipse(disc);
        QPen check(Theme::studioBlack, 2.4);
        check.setCapStyle(Qt::RoundCap);
        check.setJoinStyle(Qt::RoundJoin);
        painter.setPen(check);
        const QPointF c = disc.center();
        // Three points placed around the disc's centre form the check mark.
        painter.drawPolyline(QPolygonF{c + QPointF(-5.5, 0.5), c + QPointF(-1.5, 4.5), c + QPointF(6, -4)});
    } else {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void SendToPhoneTile::paintExtension(QPainter &painter)
{
    const QString extension = fileExtension(m_file->name).toUpper();
    painter.setPen(Theme::studioYellow);
    painter.setFont(Theme::font(22, QFont::Bold));
    // The extension sits in a band from y = 28 to 76, above the name band that starts at y = 84.
    const QRectF upper(8, 28, width() - 16, 48);
    painter.drawText(upper, Qt::AlignCenter, extension.isEmpty() ? QStringLiteral("FILE") : extension);
}

void SendToPhoneTile::paintName(QPainter &painter)
{
    painter.setPen(kGrey);
    const QFont small = Theme::font(12);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    // Tall enough for two lines, the most tileNameLines returns.
    const QRectF lower(10, 84, width() - 20, metrics.height() * 2 + 2);
    painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop,
                     tileNameLines(m_file->name, metrics, int(lower.width())).join(u'\n'));
}

QCoro::Task<void> SendToPhoneTile::decode()
{
    m_decoding = true;
    QPointer<SendToPhoneTile> self(this);
    // Decoded and cropped at the tile's size in pixels, so painting it is a copy.
    const int side = int(std::ceil(kSide * devicePixelRatioF()));
    // Runs on the low-priority pool; the UI thread awaits the future without blocking.
    auto decoding = QtConcurrent::run(decodePool(), decodePreview, m_file->bytes, side);
    const QImage picture = co_await decoding;
    // The tile may be deleted while the worker runs; then nothing of it is touched.
    if (!self)
        co_return;
    // A null picture still ends decoding, so the tile falls back to the file face.
    m_picture = picture;
    m_decoding = false;
    // Tests and tools read what the tile shows.
    setProperty("decoded", true);
    setProperty("picture", !picture.isNull());
    update();
}

SendToPhoneTileGrid::SendToPhoneTileGrid(TapHandler onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
}

QList<SendToPhoneTile *> SendToPhoneTileGrid::tiles() const
{
    return findChildren<SendToPhoneTile *>(Qt::FindDirectChildrenOnly);
}

void SendToPhoneTileGrid::showFiles(const SharedFiles &files)
{
    // Starts at the current tile count, so existing tiles are kept and only new files get tiles;
    // each tile captures its index i for the tap handler.
    for (qsizetype i = tiles().size(); i < files.size(); ++i) {
        auto *tile = new SendToPhoneTile(
            files[i], [this, i] { m_onTap(i); }, this);
        tile->show();
    }
    place();
    for (SendToPhoneTile *tile : tiles())
        tile->update();
}

void SendToPhoneTileGrid::setBusy(bool busy)
{
    for (SendToPhoneTile *tile : tiles())
        tile->setCursor(busy ? Qt::WaitCursor : Qt::PointingHandCursor);
}

void SendToPhoneTileGrid::place()
{
    // At least one column even when narrower than a cell; width 500 gives 3 columns, and tile 4
    // lands in column 1, row 1, at (168, 168).
    const int columns = std::max(1, width() / kTileCell);
    const QList<SendToPhoneTile *> shown = tiles();
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->move(int(i % columns) * kTileCell + kTileMargin,
                       int(i / columns) * kTileCell + kTileMargin);
    // Rows round up: 7 tiles in 3 columns need 3 rows, a minimum height of 486; no tiles give 0.
    const int rows = int((shown.size() + columns - 1) / columns);
    setMinimumHeight(rows * kTileCell);
}

void SendToPhoneTileGrid::resizeEvent(QResizeEvent *)
{
    // Columns depend on the width, so every resize lays the tiles out again.
    place();
}

} // namespace tamsu
