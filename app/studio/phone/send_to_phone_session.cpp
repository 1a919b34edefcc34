/*
 * Finds the files a send-to-phone dialog can offer and keeps that dialog's live state.
 * gatherSharedFiles collects the page's images and the session's downloads and turns them into
 * records through buildSharedFiles. SendToPhoneSession holds those records. Every change to their
 * selection or their list emits changed() and then asks its PcLink to send a new offer. The link
 * reads the selection back through one callback and reports status text and received file names
 * through two others, while refresh() runs the stored gather function again and merges what is new
 * through addFiles.
 */
#include "studio/phone/send_to_phone_session.h"

#include "platform/folders.h"
#include "studio/app/studio_controller.h"
#include "studio/web/download_saver.h"
#include "utils/file_names.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPointer>
#include <QSet>

namespace tamsu {

namespace {

constexpr int kPreviewBox = 420;

} // namespace

QCoro::Task<QString> phoneReceiveFolder()
{
    Folders &folders = Folders::instance();
    // Downloads is preferred; the documents folder is asked only when no Downloads folder is
    // known.
    std::optional<QString> base = folders.downloads();
    if (!base)
        base = folders.documents();
    // Neither folder named: the home folder rather than the file system's root.
    co_return base.value_or(QDir::homePath()) + QStringLiteral("/TAMSU Studio");
}

QCoro::Task<SharedFiles> gatherSharedFiles(StudioController &controller)
{
    auto collecting = controller.collectPageImages();
    // Page images are awaited first, so they precede the downloads in the records and win any
    // duplicate id in buildSharedFiles.
    std::vector<nlohmann::json> images = co_await collecting;
    QStringList paths;
    // Without a download saver the path list stays empty and only page images are offered.
    if (DownloadSaver *downloads = controller.downloads()) {
        auto listing = downloads->sessionImages();
        paths = co_await listing;
    }
    auto building = buildSharedFiles(std::move(images), paths);
    co_return co_await building;
}

QImage decodePreview(const QByteArray &bytes, int side)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size comes from the image header before decoding; a scaled size lets the reader decode
    // straight to at most 420 x 420 instead of at full size, so 4000 x 3000 becomes 420 x 315.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kPreviewBox || size.height() > kPreviewBox))
        reader.setScaledSize(size.scaled(kPreviewBox, kPreviewBox, Qt::KeepAspectRatio));
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    // Scaled to cover the square, then cropped at the centre: 420 x 315 with side 150 becomes 200
    // x 150, cropped from x = 25 to a 150 x 150 square.
    const QImage cover = decoded.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return cover.copy((cover.width() - side) / 2, (cover.height() - side) / 2, side, side);
}

SendToPhoneSession::SendToPhoneSession(SharedFiles files, QString receiveDir, QString token, Gather gather,
                                       Clock &clock, QObject *parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_receiveDir(std::move(receiveDir))
    , m_gather(std::move(gather))
{
    // The callbacks hold a guarded pointer rather than this, because the link may still call them
    // after the session is destroyed; each then does nothing, and the offer callback returns an
    // empty list.
    QPointer<SendToPhoneSession> self(this);
    m_link = PcLink::create(
        [self] {
            SharedFiles selected;
            if (self) {
                for (const std::shared_ptr<SharedFile> &file : std::as_const(self->m_files))
                    if (file->selected)
                        selected << file;
            }
            return selected;
        },
        [self](const QString &text) {
            if (!self)
                return;
            self->m_status = text;
            Q_EMIT self->changed();
        },
        [self](const QString &name) {
            if (!self)
                return;
            // Prepending keeps received() newest first.
            self->m_received.prepend(name);
            Q_EMIT self->changed();
        },
        m_receiveDir, std::move(token), clock);
    m_link->start();
}

SendToPhoneSession::~SendToPhoneSession()
{
    // Not waited for: the client keeps itself alive until its connection is closed.
    m_link->dispose();
}

QString SendToPhoneSession::summary() const
{
    // Only selected files count: two selected files of 1000 and 2000 bytes give count 2 and bytes
    // 3000, shown as "2 files selected · " plus humanSize(3000).
    qsizetype count = 0;
    qint64 bytes = 0;
    for (const std::shared_ptr<SharedFile> &file : m_files) {
        if (file->selected) {
            ++count;
            bytes += file->bytes.size();
        }
    }
    if (count == 0)
        return QStringLiteral("Nothing selected to send");
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
           QStringLiteral(" selected \u00b7 ") + humanSize(bytes);
}

void SendToPhoneSession::selectionChanged()
{
    // changed() first so the view updates, then a fresh offer that the link builds from the
    // current selection through its first callback.
    Q_EMIT changed();
    m_link->sendOffer();
}

void SendToPhoneSession::toggle(qsizetype index)
{
    // Indices out of range are ignored.
    if (index < 0 || index >= m_files.size())
        return;
    m_files[index]->selected = !m_files[index]->selected;
    selectionChanged();
}

void SendToPhoneSession::selectAll()
{
    for (const std::shared_ptr<SharedFile> &file : std::as_const(m_files))
        file->selected = true;
    selectionChanged();
}

void SendToPhoneSession::clear()
{
    for (const std::shared_ptr<SharedFile> &file : std::as_const(m_files))
        file->selected = false;
    selectionChanged();
}

void SendToPhoneSession::addFiles(const SharedFiles &records)
{
    // Ids already shown and ids met earlier in records both land in known, so a repeat within one
    // call is skipped too and the first copy wins.
    QSet<QString> known;
    for (const std::shared_ptr<SharedFile> &file : std::as_const(m_files))
        known.insert(file->id);
    bool added = false;
    for (const std::shared_ptr<SharedFile> &record : records) {
        if (known.contains(record->id))
            continue;
        known.insert(record->id);
        // The record object itself is marked selected; the session keeps and shares that same
        // pointer.
        record->selected = true;
        m_files << record;
        added = true;
    }
    // No offer is sent when every record was already known.
    if (added)
        selectionChanged();
}

QCoro::Task<void> SendToPhoneSession::addFromPaths(QStringList paths)
{
    // The session may be destroyed while the files are read on workers; the guard then skips
    // addFiles.
    QPointer<SendToPhoneSession> self(this);
    auto reading = sharedFilesFromPaths(paths);
    const SharedFiles records = co_await reading;
    if (self)
        addFiles(records);
}

QCoro::Task<void> SendToPhoneSession::refresh()
{
    // A second call while one runs returns at once, so two gathers never overlap.
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    // Announces refreshing() as true before the gather is awaited.
    Q_EMIT changed();
    QPointer<SendToPhoneSession> self(this);
    // An exception from the gather is held so that the flag is cleared and changed() emitted
    // before it is rethrown to the caller.
    std::exception_ptr failure;
    try {
        auto gathering = m_gather();
        const SharedFiles records = co_await gathering;
        if (!self)
            co_return;
        addFiles(records);
    } catch (...) {
        failure = std::current_exception();
    }
    // Once the session is gone none of its members are touched, and a held exception is dropped.
    if (!self)
        co_return;
    m_refreshing = false;
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tamsu
