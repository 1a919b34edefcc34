/*
 * Builds a multipart/form-data body in memory. Each addField or addFile appends one delimited part
 * to m_parts. body() adds the closing delimiter without changing m_parts, and contentType() names
 * the same boundary, so both must come from the same form.
 */
#include "services/multipart_form.h"

#include <QRandomGenerator>

namespace tamsu {

MultipartForm::MultipartForm()
{
    // 24 random bytes: no part's content will hold the delimiter by chance.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::global()->generate(random.begin(), random.end());
    // 24 bytes give 48 hex characters, so the boundary has 54 characters, within the 70 that
    // multipart boundaries allow.
    m_boundary = "tamsu-" + random.toHex();
}

void MultipartForm::addField(const QByteArray &name, const QString &value)
{
    addPart("form-data; name=\"" + name + '"', {}, value.toUtf8());
}

void MultipartForm::addFile(const QByteArray &name, QString fileName, const QByteArray &contentType,
                            const QByteArray &bytes)
{
    // Percent-encoding these three characters keeps the quoted filename on one header line.
    fileName.replace(QLatin1Char('"'), QStringLiteral("%22"))
        .replace(QLatin1Char('\r'), QStringLiteral("%0D"))
        .replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    // Two header lines joined by CR LF; Content-Length is the byte count of the file.
    addPart("form-data; name=\"" + name + "\"; filename=\"" + fileName.toUtf8() + '"',
            "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(bytes.size()),
            bytes);
}

void MultipartForm::addPart(const QByteArray &disposition, const QByteArray &fields, const QByteArray &bytes)
{
    m_parts += "--" + m_boundary + "\r\nContent-Disposition: " + disposition + "\r\n";
    // Fields pass no extra lines, so their head holds only the disposition.
    if (!fields.isEmpty())
        m_parts += fields + "\r\n";
    // The blank line ends the part's head; the trailing CR LF comes before the next delimiter.
    m_parts += "\r\n" + bytes + "\r\n";
}

QByteArray MultipartForm::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

QByteArray MultipartForm::body() const
{
    return m_parts + "--" + m_boundary + "--\r\n";
}

} // namespace tamsu
