// safeFileName and createUniqueFile: whatever name a page, an address or the phone offers,
// the result is one plain, visible file name that fits a Linux file system, and the created
// file lies directly inside the folder. The input's bytes are taken as UTF-16 code units,
// so halves of surrogate pairs without their other half come up too.
#include "fuzz_support.h"
#include "utils/file_names.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tamsu;

namespace {

void requirePlainName(const QString &name)
{
    fuzz::require(!name.isEmpty(), "a name is never empty");
    fuzz::require(!name.contains(u'/') && !name.contains(u'\\'), "a name holds no separator");
    fuzz::require(!name.contains(QChar(0)), "a name holds no NUL");
    fuzz::require(!name.startsWith(u'.'), "a name never starts with a dot (also never . or ..)");
    fuzz::require(name.toUtf8().size() <= 255, "a name fits 255 bytes of UTF-8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString name =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(data), static_cast<qsizetype>(size / 2));
    const QString safe = safeFileName(name);
    requirePlainName(safe);
    fuzz::require(safeFileName(safe) == safe, "applying safeFileName twice changes nothing");
    fuzz::require(safe == safe.trimmed(), "a name neither starts nor ends with a blank");

    static QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Downloads"));
    const CreatedFile created = QCoro::waitFor(createUniqueFile(folder, name));
    fuzz::require(created.ok(), "a file is created for every name");
    const QFileInfo file(created.path);
    fuzz::require(file.isFile() && file.size() == 0, "the created file exists, empty");
    fuzz::require(file.absolutePath() == QFileInfo(folder).absoluteFilePath(),
                  "the file lies inside the folder");
    requirePlainName(file.fileName());
    fuzz::require(QDir(folder).remove(file.fileName()), "the file can be removed again");
    return 0;
}
