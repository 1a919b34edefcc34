#include "utils/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace tamsu {

namespace {

constexpr qsizetype kMaxNameUnits = 120;
// Linux file systems take at most 255 bytes per name; leave room for a " (n)" counter.
constexpr qsizetype kMaxNameBytes = 240;
constexpr int kCreateAttempts = 50;

const QRegularExpression &invalidCharacters()
{
    static const QRegularExpression s_invalid(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F]"));
    return s_invalid;
}

// Drops leading characters until the name fits the file system, never leaving half a
// surrogate pair at the front.
QString fitForFileSystem(QString name)
{
    while (!name.isEmpty() && (name.front().isLowSurrogate() || name.toUtf8().size() > kMaxNameBytes))
        name.remove(0, name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1);
    return name;
}

// Each half of a surrogate pair without its other half becomes "_": the character
// replacement cannot match in text that is not valid UTF-16, and no file system takes it.
QString withValidUtf16(QString name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            name[i] = QLatin1Char('_');
    }
    return name;
}

// Dots at the front would hide the file or name "." or ".."; blanks there are no part of a name.
QString withoutLeadingDotsOrBlanks(const QString &name)
{
    qsizetype front = 0;
    while (front < name.size() && (name.at(front) == QLatin1Char('.') || name.at(front).isSpace()))
        ++front;
    return name.mid(front);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QString FileError::text() const
{
    return message + QStringLiteral(", path = '") + path + QLatin1Char('\'');
}

QString safeFileName(const QString &name)
{
    QString result = withValidUtf16(name);
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    result = result.mid(result.lastIndexOf(QLatin1Char('/')) + 1);
    result.replace(invalidCharacters(), QStringLiteral("_"));
    result = withoutLeadingDotsOrBlanks(result.trimmed());
    if (result.isEmpty())
        result = QStringLiteral("file");
    if (result.size() > kMaxNameUnits)
        result = result.right(kMaxNameUnits);
    // A cut can expose dots or blanks at the new front: they go after it, so that the name
    // is one that this function gives back unchanged.
    result = withoutLeadingDotsOrBlanks(fitForFileSystem(result));
    return result.isEmpty() ? QStringLiteral("file") : result;
}

QString uniqueFile(const QString &folder, const QString &name)
{
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() && !info.isDir();
    };
    QString first = folder + QLatin1Char('/') + name;
    if (!taken(first))
        return first;

    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        QString candidate = folder + QLatin1Char('/') + stem + QStringLiteral(" (") + QString::number(n) +
                            QLatin1Char(')') + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

QCoro::Task<CreatedFile> createUniqueFile(const QString &folder, const QString &name)
{
    if (!QDir().mkpath(folder))
        co_return CreatedFile{{}, FileError{QStringLiteral("Could not create the folder"), folder}};
    const QString safe = safeFileName(name);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const QString path = uniqueFile(folder, safe);
        QFile file(path);
        // NewOnly is O_CREAT | O_EXCL: it fails when anything exists at the path, so a
        // name that another save or program took since uniqueFile looked is skipped.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            co_return CreatedFile{path, std::nullopt};
    }
    co_return CreatedFile{
        {}, FileError{QStringLiteral("Could not create a unique file"), folder + QLatin1Char('/') + safe}};
}

QString fileExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

bool isImageName(const QString &name)
{
    static const QStringList s_imageExtensions{QStringLiteral("png"), QStringLiteral("jpg"),
                                               QStringLiteral("jpeg"), QStringLiteral("webp"),
                                               QStringLiteral("gif")};
    return s_imageExtensions.contains(fileExtension(name));
}

QString extensionForImageMime(const QString &mime)
{
    const QString lower = mime.toLower();
    if (lower.contains(QLatin1String("png")))
        return QStringLiteral(".png");
    if (lower.contains(QLatin1String("webp")))
        return QStringLiteral(".webp");
    if (lower.contains(QLatin1String("gif")))
        return QStringLiteral(".gif");
    return QStringLiteral(".jpg");
}

QString mimeFromName(const QString &name)
{
    static const QHash<QString, QString> s_types{
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
    };
    return s_types.value(fileExtension(name), QStringLiteral("application/octet-stream"));
}

QString humanSize(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    if (bytes < kKiB)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMiB)
        return QString::number(bytes / kKiB) + QStringLiteral(" KB");
    // Tenths rounded half up in integers, so 1.25 MB shows as 1.3 MB (floating-point
    // formatting would round it to even).
    const qint64 tenths = bytes / kMiB * 10 + ((bytes % kMiB) * 10 + kMiB / 2) / kMiB;
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10) +
           QStringLiteral(" MB");
}

std::optional<QByteArray> decodePercentEscapes(QStringView text)
{
    return decodePercentEscapes(QByteArrayView(text.toUtf8()));
}

std::optional<QByteArray> decodePercentEscapes(QByteArrayView raw)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '%' &&
            (i + 2 >= raw.size() || !isHexDigit(raw.at(i + 1)) || !isHexDigit(raw.at(i + 2))))
            return std::nullopt;
    }
    QByteArray bytes = QByteArray::fromPercentEncoding(QByteArray::fromRawData(raw.data(), raw.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace tamsu
