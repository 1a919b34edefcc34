/*
 * Every road in ends at downloadFile or downloadMultipleFiles, which append to m_queue and start
 * processDownloadQueue unless a run is already going. A run asks for the storage permission, then
 * pops entries one at a time: blob addresses are first turned into data addresses by a page script
 * polled through the controller, and data and web addresses go to the saver. Each entry emits
 * entrySaved or entryFailed, and the counters m_totalDownloads and m_completedDownloads feed the
 * download box's label. Every coroutine checks a QPointer after each await, because the queue may
 * be destroyed while suspended.
 */
#include "screens/in_app_browser/in_app_download_queue.h"

#include "config/built_in_settings.h"
#include "models/json_value.h"
#include "platform/debug_log.h"
#include "platform/storage_permission.h"
#include "utils/clock.h"

#include <QPointer>

#include <QUrlQuery>
#include <algorithm>

namespace tamsu {

namespace {

using namespace std::chrono_literals;

constexpr auto kBetweenEntries = 100ms;
constexpr auto kBlobPoll = 100ms;
// kBlobPolls times kBlobPoll is 50 × 100 ms, so resolveBlob waits about five seconds for the
// page's answer.
constexpr int kBlobPolls = 50;
constexpr auto kPermissionPoll = 100ms;

// The page global that the resolver script fills. It is read after each poll and reset to null
// after a success, so the next blob does not read an old value.
const QString kReadResolved = QStringLiteral("window.__tamsuResolvedData");
const QString kClearResolved = QStringLiteral("window.__tamsuResolvedData = null");

const QStringList kDownloadableExtensions{
    QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".gif"),
    QStringLiteral(".webp"), QStringLiteral(".bmp"),  QStringLiteral(".svg"), QStringLiteral(".pdf"),
    QStringLiteral(".doc"),  QStringLiteral(".docx"), QStringLiteral(".xls"), QStringLiteral(".xlsx"),
    QStringLiteral(".ppt"),  QStringLiteral(".pptx"), QStringLiteral(".zip"), QStringLiteral(".rar"),
    QStringLiteral(".tar"),  QStringLiteral(".gz"),   QStringLiteral(".mp4"), QStringLiteral(".mp3"),
    QStringLiteral(".mov")};

const QStringList kNavigationExtensions{
    QStringLiteral(".pdf"),  QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".xls"),
    QStringLiteral(".xlsx"), QStringLiteral(".zip"), QStringLiteral(".rar"),  QStringLiteral(".png"),
    QStringLiteral(".jpg"),  QStringLiteral(".jpeg")};

// Matched as substrings in handleDownloadRequest, so "application/xhtml+xml" is caught by
// "application/xhtml".
const QStringList kIgnoredMimeTypes{QStringLiteral("text/html"), QStringLiteral("text/xml"),
                                    QStringLiteral("application/xhtml"), QStringLiteral("application/json")};

// Splits the built-in comma-separated list, dropping empty items and trimming and lowercasing each
// one; for example " A.com,,b.org" gives "a.com" and "b.org".
QStringList pageHosts()
{
    QStringList hosts;
    for (const QString &host : QString::fromUtf8(builtin::kInAppPageHosts).split(u',', Qt::SkipEmptyParts))
        hosts << host.trimmed().toLower();
    return hosts;
}

// The comparison is case-sensitive, so callers lowercase the path first.
bool endsWithAny(const QString &text, const QStringList &suffixes)
{
    return std::any_of(suffixes.cbegin(), suffixes.cend(),
                       [&text](const QString &suffix) { return text.endsWith(suffix); });
}

// Only the key's presence counts: "?download" and "?download=0" both match.
bool hasDownloadKey(const QUrl &url)
{
    return QUrlQuery(url).hasQueryItem(QStringLiteral("download"));
}

// A script argument as text: a text as it is, anything else as JSON writes it.
QString textOf(const nlohmann::json &value)
{
    // A number 42 becomes "42". Invalid UTF-8 inside a JSON value is replaced while dumping rather
    // than throwing.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

std::optional<NativeDownload> readNativeDownload(const QString &text)
{
    const std::string utf8 = text.toStdString();
    const std::optional<nlohmann::json> message = json::parseWithin<nlohmann::json>(utf8, json::kPageDepth);
    if (!message || !message->is_object())
        return std::nullopt;
    NativeDownload download;
    // Whatever "base64" holds is always labelled as a PNG data address. A non-string value is
    // inserted as its JSON text.
    if (const auto base64 = message->find("base64"); base64 != message->end())
        download.address = QStringLiteral("data:image/png;base64,") + textOf(*base64);
    if (const auto filename = message->find("filename"); filename != message->end() && !filename->is_null())
        download.name = textOf(*filename);
    return download;
}

InAppDownloadQueue::InAppDownloadQueue(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_saver(new InAppDownloadSaver(this))
{
}

InAppDownloadQueue::~InAppDownloadQueue() = default;

bool InAppDownloadQueue::isDownloadableUrl(const QString &address)
{
    if (address.startsWith(QLatin1String("data:")) || address.startsWith(QLatin1String("blob:")))
        return true;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return endsWithAny(url.path().toLower(), kDownloadableExtensions) || hasDownloadKey(url);
}

void InAppDownloadQueue::handleDownloadRequest(const DownloadRequest &request)
{
    const QString mime = request.mimeType.toLower();
    const QString address = request.url.toString(QUrl::FullyEncoded);
    const QString name = request.suggestedFilename.value_or(QString());
    debugPrint(QStringLiteral("[DownloadStart] url=") + address + QStringLiteral(" mime=") + mime +
               QStringLiteral(" filename=") + request.suggestedFilename.value_or(QStringLiteral("null")));
    const auto ignore = [&] {
        debugPrint(QStringLiteral("[DownloadStart] Ignored page-content download: mime=") + mime +
                   QStringLiteral(" url=") + address);
    };
    // An ignored MIME type wins even when the request has a suggested filename.
    if (std::any_of(kIgnoredMimeTypes.cbegin(), kIgnoredMimeTypes.cend(),
                    [&mime](const QString &type) { return mime.contains(type); })) {
        ignore();
        return;
    }
    // Only an http or https address with no MIME type, no suggested name and no downloadable look
    // is ignored; any one of these four conditions queues it.
    if (!mime.isEmpty() || !address.startsWith(QLatin1String("http")) || isDownloadableUrl(address) ||
        !name.isEmpty()) {
        downloadFile(address, request.suggestedFilename);
        return;
    }
    ignore();
}

NavigationDecision InAppDownloadQueue::decideNavigation(const NavigationRequest &request)
{
    const QUrl &url = request.url;
    if (url.isEmpty())
        return NavigationDecision::allow;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("blob") || scheme == QLatin1String("data"))
        return NavigationDecision::allow;
    const QString host = url.host().toLower();
    // Built once, on the first navigation that gets this far.
    static const QStringList allowed = pageHosts();
    // A substring test on the host, so any host containing a listed entry loads in the page.
    if (std::any_of(allowed.cbegin(), allowed.cend(),
                    [&host](const QString &part) { return host.contains(part); }))
        return NavigationDecision::allow;
    // This list is narrower than kDownloadableExtensions: a navigation to an .mp4 is left to the
    // web view. A matching navigation is cancelled and its address is queued instead.
    if (endsWithAny(url.path().toLower(), kNavigationExtensions) || hasDownloadKey(url)) {
        const QString address = url.toString(QUrl::FullyEncoded);
        debugPrint(QStringLiteral("Download intercepted: ") + address);
        downloadFile(address, std::nullopt);
        return NavigationDecision::cancel;
    }
    return NavigationDecision::allow;
}

nlohmann::json InAppDownloadQueue::downloadHandler(const nlohmann::json &arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    std::optional<QString> name;
    // The second script argument, when present and not null, is the suggested name.
    if (arguments.size() > 1 && !arguments.at(1).is_null())
        name = textOf(arguments.at(1));
    downloadFile(textOf(arguments.at(0)), name);
    return nullptr;
}

nlohmann::json InAppDownloadQueue::downloadMultipleHandler(const nlohmann::json &arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    // An array as the first argument is a batch. Anything else is taken as one address.
    if (arguments.at(0).is_array())
        downloadMultipleFiles(arguments.at(0));
    else
        downloadFile(textOf(arguments.at(0)), std::nullopt);
    return nullptr;
}

nlohmann::json InAppDownloadQueue::nativeDownloadChannel(const nlohmann::json &arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    const std::optional<NativeDownload> download = readNativeDownload(textOf(arguments.at(0)));
    if (!download) {
        debugPrint(QStringLiteral("NativeDownloadChannel: the message is no JSON object"));
        return nullptr;
    }
    // A message without "base64" is read but queues nothing.
    if (download->address)
        downloadFile(*download->address, download->name);
    return nullptr;
}

void InAppDownloadQueue::downloadFile(const QString &address, const std::optional<QString> &suggestedName)
{
    // An address that does not look downloadable still passes when a non-empty name comes with it.
    if (!isDownloadableUrl(address) && suggestedName.value_or(QString()).isEmpty()) {
        debugPrint(QStringLiteral("[Download] Skipped non-downloadable URL: ") + address);
        return;
    }
    m_queue.push_back({address, suggestedName});
    // During a run the total grows by one, so "Downloading k/n" stays right. Otherwise the total
    // starts from the queue's size and a new run begins.
    if (m_isProcessingQueue) {
        ++m_totalDownloads;
    } else {
        m_totalDownloads = int(m_queue.size());
        m_completedDownloads = 0;
        processDownloadQueue();
    }
}

void InAppDownloadQueue::downloadMultipleFiles(const nlohmann::json &list)
{
    if (!list.is_array() || list.empty()) {
        debugPrint(QStringLiteral("No URLs to download"));
        return;
    }
    for (const nlohmann::json &item : list) {
        if (item.is_null())
            continue;
        if (const QString address = textOf(item); !address.isEmpty())
            m_queue.push_back({address, std::nullopt});
    }
    if (m_isProcessingQueue) {
        m_totalDownloads += int(list.size());
    } else {
        m_totalDownloads = int(m_queue.size());
        m_completedDownloads = 0;
        processDownloadQueue();
    }
}

QString InAppDownloadQueue::progressLabel() const
{
    // With one download the label carries no count. With three downloads and one completed, it
    // reads "Downloading 2/3...".
    if (m_totalDownloads < 2)
        return QStringLiteral("Downloading...");
    return QStringLiteral("Downloading %1/%2...").arg(m_completedDownloads + 1).arg(m_totalDownloads);
}

// Each change emits changed, so the screen re-reads isDownloading and downloadLabel.
void InAppDownloadQueue::setDownloadBox(bool downloading, std::optional<QString> label)
{
    m_isDownloading = downloading;
    m_downloadLabel = std::move(label);
    Q_EMIT changed();
}

QCoro::Task<void> InAppDownloadQueue::processDownloadQueue()
{
    // A second run never starts while one is going, and an empty queue starts none.
    if (m_isProcessingQueue || m_queue.empty())
        co_return;
    m_isProcessingQueue = true;
    QPointer<InAppDownloadQueue> self(this);
    setDownloadBox(true, progressLabel());
    // The permission's answer is not used: the run goes on either way.
    co_await requestStoragePermission();
    if (!self)
        co_return;

    while (!m_queue.empty()) {
        const Entry entry = m_queue.front();
        m_queue.pop_front();
        // Empty addresses are dropped without being counted as completed.
        if (entry.address.isEmpty())
            continue;
        setDownloadBox(true, progressLabel());
        const InAppDownloadResult result = co_await downloadSingleFile(entry.address);
        if (!self)
            co_return;
        if (result.ok()) {
            ++m_completedDownloads;
            debugPrint(QStringLiteral("Downloaded %1/%2").arg(m_completedDownloads).arg(m_totalDownloads));
            Q_EMIT entrySaved(result.path);
        } else {
            debugPrint(QStringLiteral("Error downloading file: ") + result.error);
            Q_EMIT entryFailed(result.error);
        }
        // The pause also follows the last entry, before the run ends.
        co_await sleepFor(m_clock, kBetweenEntries);
        if (!self)
            co_return;
    }

    m_isProcessingQueue = false;
    setDownloadBox(false, std::nullopt);
    // A run that saved nothing shows no snack bar. With three queued and two saved, the text is
    // "Downloaded 2 files to tamsu album".
    if (m_completedDownloads > 0) {
        Q_EMIT runSaved(m_totalDownloads < 2
                            ? QStringLiteral("Saved to tamsu album in Gallery")
                            : QStringLiteral("Downloaded %1 files to tamsu album").arg(m_completedDownloads));
    }
    // Both counters are reset, so the next downloadFile starts its count from its own queue.
    m_completedDownloads = 0;
    m_totalDownloads = 0;
}

QCoro::Task<InAppDownloadResult> InAppDownloadQueue::downloadSingleFile(QString address)
{
    QPointer<InAppDownloadQueue> self(this);
    // Blob resolution needs a controller. When it yields nothing, the blob address itself goes on
    // to saveFromWeb, which refuses any scheme but http and https, so the entry fails.
    if (address.startsWith(QLatin1String("blob:")) && m_controller) {
        const std::optional<QString> data = co_await resolveBlob(address);
        if (!self)
            co_return InAppDownloadResult::failure(QStringLiteral("the screen closed"));
        if (data)
            address = *data;
    }
    if (address.startsWith(QLatin1String("data:"))) {
        InAppDownloadResult result = co_await m_saver->saveDataAddress(std::move(address));
        co_return result;
    }
    const QUrl url(address);
    InAppDownloadResult result = co_await m_saver->saveFromWeb(url);
    co_return result;
}

QCoro::Task<std::optional<QString>> InAppDownloadQueue::resolveBlob(QString address)
{
    QPointer<InAppDownloadQueue> self(this);
    // Without a script builder there is no way to resolve the blob.
    if (!m_blobResolverScript)
        co_return std::nullopt;
    const QString resolver = m_blobResolverScript(address);
    const ScriptResult started = co_await m_controller->evaluateJavascript(resolver);
    // The controller may be unset while this coroutine waits, so it is checked again after every
    // await.
    if (!self || !m_controller)
        co_return std::nullopt;
    if (!started.ok) {
        debugPrint(QStringLiteral("Error resolving blob URL: ") + started.error);
        co_return std::nullopt;
    }
    for (int i = 0; i < kBlobPolls; ++i) {
        co_await sleepFor(m_clock, kBlobPoll);
        if (!self || !m_controller)
            co_return std::nullopt;
        const ScriptResult read = co_await m_controller->evaluateJavascript(kReadResolved);
        if (!self || !m_controller)
            co_return std::nullopt;
        if (!read.ok) {
            debugPrint(QStringLiteral("Error resolving blob URL: ") + read.error);
            co_return std::nullopt;
        }
        // A non-string value, or the text "null", means the page has not answered yet, so polling
        // continues.
        if (!read.value.is_string())
            continue;
        const QString value = QString::fromStdString(read.value.get<std::string>());
        if (value == QLatin1String("null"))
            continue;
        // "error" is the page script's signal that resolution failed, and it ends polling at once.
        if (value == QLatin1String("error")) {
            debugPrint(QStringLiteral("JS failed to resolve blob URL"));
            co_return std::nullopt;
        }
        // The clearing script's result is not checked; the resolved value is returned either way.
        co_await m_controller->evaluateJavascript(kClearResolved);
        co_return value;
    }
    // Fifty polls without an answer give nothing.
    co_return std::nullopt;
}

QCoro::Task<void> InAppDownloadQueue::initializePermissions()
{
    co_await requestStoragePermission();
}

QCoro::Task<bool> InAppDownloadQueue::requestStoragePermission()
{
    QPointer<InAppDownloadQueue> self(this);
    // A second caller prompts the user no second time. It polls every 100 ms until the first
    // request ends, then only checks the permission. If the queue goes away meanwhile, the loop
    // stops and the check still runs.
    if (m_permissionRequestInFlight) {
        debugPrint(QStringLiteral("Permission request already in progress, waiting..."));
        while (self && self->m_permissionRequestInFlight) {
            co_await sleepFor(m_clock, kPermissionPoll);
        }
        const bool granted = co_await StoragePermission::instance().check();
        co_return granted;
    }
    m_permissionRequestInFlight = true;
    const bool granted = co_await StoragePermission::instance().request();
    // The flag is cleared only while the queue still exists, since it is a member.
    if (self)
        m_permissionRequestInFlight = false;
    co_return granted;
}

} // namespace tamsu
