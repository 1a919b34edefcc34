#pragma once

#include <QColor>
#include <QDateTime>
#include <QSize>
#include <QString>

namespace tamsu::test {

// Writes a real image file (the format follows the name's ending; JPEG for an ending Qt cannot
// write, such as .heic), filled with a colour. Answers the full path, empty on failure.
QString writeImageFile(const QString &folder, const QString &name, QSize size = QSize(64, 48),
                       const QColor &color = Qt::darkCyan);

// Writes a file with the given bytes (broken or mislabelled images, other files).
QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes);

// Sets a file's modification time.
bool setModified(const QString &path, const QDateTime &when);

} // namespace tamsu::test
