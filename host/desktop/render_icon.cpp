// Build-time tool: renders the program's icon (an SVG) into PNGs of the hicolor theme.
//   render_icon <icon.svg> <theme folder> <icon name> <size>...
// writes <theme folder>/<size>x<size>/apps/<icon name>.png for every size.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A run needs at least one size after the three fixed arguments. Usage errors and bad sizes
    // exit with 2; an unreadable SVG or an unwritable file exits with 1.
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <icon.svg> <theme folder> <icon name> <size>...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QString theme = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        // toInt gives 0 for text that is not a number, so such text, zero and negatives all stop
        // the run. PNGs from earlier sizes stay written.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With no target rectangle, the SVG is scaled to fill the whole size-by-size image.
        svg.render(&painter);
        painter.end();
        // Both %2 markers take the size: theme "icons" and size 48 give "icons/48x48/apps".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        const QString file = folder + u'/' + name + QStringLiteral(".png");
        // mkpath also succeeds when the folder already exists. save picks PNG from the file
        // suffix.
        if (!QDir().mkpath(folder) || !image.save(file)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
