#pragma once

#include <QByteArray>
#include <QString>

namespace tamsu {

// A multipart/form-data body, built whole: its largest part, a profile photo, is a few
// megabytes at most.
class MultipartForm {
public:
    // With a fresh random boundary.
    MultipartForm();

    void addField(const QByteArray &name, const QString &value);
    // With its type and length. A quotation mark or a line break in the file name is written as browsers
    // write it (%22, %0D, %0A): it would end the name or the part's head early.
    void addFile(const QByteArray &name, QString fileName, const QByteArray &contentType,
                 const QByteArray &bytes);

    // "multipart/form-data; boundary=..."
    QByteArray contentType() const;
    QByteArray body() const;

private:
    // `fields`: further header lines of the part, CR LF between them, or none.
    void addPart(const QByteArray &disposition, const QByteArray &fields, const QByteArray &bytes);

    QByteArray m_boundary;
    QByteArray m_parts;
};

} // namespace tamsu
