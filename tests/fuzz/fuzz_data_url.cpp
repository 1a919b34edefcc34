// data: addresses, and the download saver's road for them: whenever an address decodes, its
// bytes equal those of a plain one-pass decode written here, whatever the slicing and whether
// the address comes as text or as UTF-8; the saved file holds exactly those bytes.
#include "fuzz_support.h"
#include "studio/web/data_url.h"
#include "studio/web/download_saver.h"
#include "support/fake_folders.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cctype>
#include <optional>

using namespace tamsu;

namespace {

// Percent escapes byte by byte; the result must be UTF-8.
std::optional<QByteArray> referencePercentDecode(const QByteArray &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(uchar(text[i + 1])) || !std::isxdigit(uchar(text[i + 2])))
            return std::nullopt;
        bytes += QByteArray::fromHex(text.mid(i + 1, 2));
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    return utf8.hasError() ? std::nullopt : std::optional(bytes);
}

// The whole payload in one pass.
std::optional<QByteArray> referenceBase64Decode(const QString &payload)
{
    auto bytes = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return bytes ? std::optional(*bytes) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString url = QString::fromUtf8(fuzz::bytes(data, size));
    const DecodedDataUrl whole = decodeDataUrl(url);
    const DecodedDataUrl sliced = decodeDataUrlInSlices(url, 8);
    fuzz::require(whole.ignored == sliced.ignored && whole.error == sliced.error &&
                      whole.bytes == sliced.bytes,
                  "slicing changes nothing");
    // The address as a page message carries it, in UTF-8, decodes the same. (Callers pass only
    // addresses that begin with "data:"; before that prefix, positions in the two forms differ.)
    if (url.startsWith(QLatin1String("data:"))) {
        const QByteArray utf8 = url.toUtf8();
        const DecodedDataUrl fromUtf8 = decodeDataUrl(QByteArrayView(utf8));
        fuzz::require(fromUtf8.ignored == whole.ignored && fromUtf8.error == whole.error &&
                          fromUtf8.header == whole.header && fromUtf8.bytes == whole.bytes,
                      "the UTF-8 text decodes as the text does");
    }
    if (whole.ignored || !whole.error.isEmpty())
        return 0;
    const qsizetype comma = url.indexOf(u',');
    const QString payload = url.mid(comma + 1);
    const std::optional<QByteArray> reference = whole.header.endsWith(QLatin1String(";base64"))
                                                    ? referenceBase64Decode(payload)
                                                    : referencePercentDecode(payload.toUtf8());
    fuzz::require(reference && *reference == whole.bytes, "the bytes are those of a plain decode");

    // The saver's road: the file holds the decoded bytes.
    static QTemporaryDir root;
    static test::FakeFolders folders;
    folders.downloadsFolder = root.filePath(QStringLiteral("Downloads"));
    DownloadSaver saver;
    QCoro::waitFor(saver.fromDataUrl(url, QStringLiteral("download")));
    QDir downloads(*folders.downloadsFolder);
    const QStringList saved = downloads.entryList(QDir::Files);
    fuzz::require(saved.size() == 1, "one file is saved");
    QFile file(downloads.filePath(saved.first()));
    fuzz::require(file.open(QIODevice::ReadOnly) && file.readAll() == whole.bytes,
                  "the file holds the bytes");
    file.close();
    fuzz::require(file.remove(), "the file can be removed again");
    return 0;
}
