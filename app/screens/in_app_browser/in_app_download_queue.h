#pragma once

#include "platform/web/web_view_events.h"
#include "screens/in_app_browser/in_app_download_saver.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <optional>

namespace tamsu {

class Clock;

// A "NativeDownloadChannel" message read: the data: address of the PNG its "base64" holds (none
// without that key) and its "filename" (none when absent or null).
struct NativeDownload {
    std::optional<QString> address;
    std::optional<QString> name;
};

// Reads the message, the text of a JSON object; nothing when it is none or nests deeper than a
// page's messages may (deeper values are refused while parsing: printing them as text would
// exhaust the stack).
std::optional<NativeDownload> readNativeDownload(const QString &text);

// The in-app browser's downloads. Four roads (the web view's download requests, intercepted
// navigations, the page scripts' batches and direct calls of the script handlers) feed one
// first-in, first-out queue that saves one entry at a time, 100 ms apart, and tells the
// screen what its download box shows.
class InAppDownloadQueue : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString address;
        std::optional<QString> suggestedName;
    };

    explicit InAppDownloadQueue(Clock &clock, QObject *parent = nullptr);
    ~InAppDownloadQueue() override;

    // The web view's controller once it exists (blob addresses are resolved in its page).
    void setController(WebViewController *controller) { m_controller = controller; }
    // Builds the page script that resolves one blob address into `__tamsuResolvedData`.
    void setBlobResolverScript(std::function<QString(const QString &blobAddress)> build)
    {
        m_blobResolverScript = std::move(build);
    }

    // The roads in.
    void handleDownloadRequest(const DownloadRequest &request);
    NavigationDecision decideNavigation(const NavigationRequest &request);
    // The script handlers "downloadHandler", "downloadMultipleHandler" and
    // "NativeDownloadChannel"; each answers null.
    nlohmann::json downloadHandler(const nlohmann::json &arguments);
    nlohmann::json downloadMultipleHandler(const nlohmann::json &arguments);
    nlohmann::json nativeDownloadChannel(const nlohmann::json &arguments);

    void downloadFile(const QString &address, const std::optional<QString> &suggestedName);
    void downloadMultipleFiles(const nlohmann::json &list);

    // Asks for the storage permission once at the screen's start; the answer changes nothing.
    QCoro::Task<void> initializePermissions();

    static bool isDownloadableUrl(const QString &address);

    // What the screen shows.
    bool isDownloading() const { return m_isDownloading; }
    std::optional<QString> downloadLabel() const { return m_downloadLabel; }
    bool isProcessingQueue() const { return m_isProcessingQueue; }
    int totalDownloads() const { return m_totalDownloads; }
    int completedDownloads() const { return m_completedDownloads; }
    qsizetype queuedEntries() const { return qsizetype(m_queue.size()); }

    InAppDownloadSaver &saver() const { return *m_saver; }

Q_SIGNALS:
    // isDownloading or downloadLabel changed.
    void changed();
    // A run ended having saved something: the completion snack bar's text.
    void runSaved(const QString &message);
    // One entry was saved (its path) or failed.
    void entrySaved(const QString &path);
    void entryFailed(const QString &error);

private:
    QCoro::Task<void> processDownloadQueue();
    QCoro::Task<InAppDownloadResult> downloadSingleFile(QString address);
    QCoro::Task<std::optional<QString>> resolveBlob(QString address);
    QCoro::Task<bool> requestStoragePermission();
    QString progressLabel() const;
    void setDownloadBox(bool downloading, std::optional<QString> label);

    Clock &m_clock;
    InAppDownloadSaver *m_saver;
    WebViewController *m_controller = nullptr;
    std::function<QString(const QString &)> m_blobResolverScript;
    std::deque<Entry> m_queue;
    bool m_isProcessingQueue = false;
    bool m_isDownloading = false;
    std::optional<QString> m_downloadLabel;
    int m_totalDownloads = 0;
    int m_completedDownloads = 0;
    bool m_permissionRequestInFlight = false;
};

} // namespace tamsu
