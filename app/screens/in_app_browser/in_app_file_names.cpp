/*
 * Builds the names of the files that the in-app browser saves and shares, from the current time in
 * milliseconds, a six-character random part and a one-based index. It also maps the MIME types it
 * knows to file extensions. inAppFileName takes its random part from inAppRandomString and checks
 * the whole name against safeFileName before using it.
 */
#include "screens/in_app_browser/in_app_file_names.h"

#include "utils/file_names.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>

namespace tamsu {

QString inAppRandomString()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    // 36 is the alphabet's length without its closing null, so each draw from 0 to 35 picks a
    // letter or a digit; for example, a draw of 27 gives '1'.
    for (int i = 0; i < 6; ++i)
        text += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(36)]);
    return text;
}

QString inAppFileName(const QString &extension, int index)
{
    // Index 0 gives the suffix _1, so the files of one batch count from one; for example, index 2
    // gives tamsu_<ms>_<six chars>_3.
    const QString stem = QStringLiteral("tamsu_") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         u'_' + inAppRandomString() + u'_' + QString::number(index + 1);
    // Making the name safe would cut its front, the rule's own part, or change the extension.
    const QString name = stem + extension;
    // When safeFileName would change the full name, the stem is returned alone, so the file has no
    // extension.
    return safeFileName(name) == name ? name : stem;
}

QString inAppExtensionForMimeType(const QString &mimeType)
{
    static const QHash<QString, QString> extensions{
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/jpg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("image/webp"), QStringLiteral(".webp")},
        {QStringLiteral("image/bmp"), QStringLiteral(".bmp")},
        {QStringLiteral("image/svg+xml"), QStringLiteral(".svg")},
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("application/zip"), QStringLiteral(".zip")},
        {QStringLiteral("application/json"), QStringLiteral(".json")},
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
        {QStringLiteral("text/html"), QStringLiteral(".html")},
        {QStringLiteral("text/css"), QStringLiteral(".css")},
        {QStringLiteral("text/javascript"), QStringLiteral(".js")},
        {QStringLiteral("application/javascript"), QStringLiteral(".js")},
    };
    // Only the case is normalised. Parameters are not stripped, so image/PNG gives .png but
    // text/plain;charset=utf-8 misses and gives the empty text.
    return extensions.value(mimeType.toLower());
}

} // namespace tamsu
