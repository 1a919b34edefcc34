#pragma once

#include "studio/phone/shared_file.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

namespace tamsu {

// A file of "Send to phone": its picture when it has one (decoded on a worker at the tile's
// size in pixels), else its extension and name; the selection drawn over it. A click taps it.
class SendToPhoneTile : public QWidget {
public:
    static constexpr int kSide = 150;

    SendToPhoneTile(std::shared_ptr<SharedFile> file, std::function<void()> onTap, QWidget *parent);

    bool showsPicture() const { return !m_picture.isNull(); }
    bool decoding() const { return m_decoding; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // Space and Return tap it, as a click does.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The file face: the extension in capitals, or "FILE", and under it the name.
    void paintExtension(QPainter &painter);
    void paintName(QPainter &painter);
    void paintSelection(QPainter &painter, const QRectF &box);
    QCoro::Task<void> decode();

    std::shared_ptr<SharedFile> m_file;
    std::function<void()> m_onTap;
    QImage m_picture;
    bool m_decoding = false;
};

// The tiles of the files in order, wrapping into rows; as tall as its rows.
class SendToPhoneTileGrid : public QWidget {
public:
    // Called with the index of the file whose tile was tapped.
    using TapHandler = std::function<void(qsizetype index)>;

    SendToPhoneTileGrid(TapHandler onTap, QWidget *parent);

    // The files have changed: files past the tiles shown get tiles of their own (the files
    // only ever grow), and every tile repaints.
    void showFiles(const SharedFiles &files);
    // While busy, the tiles show the wait cursor.
    void setBusy(bool busy);
    QList<SendToPhoneTile *> tiles() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    TapHandler m_onTap;
};

} // namespace tamsu
