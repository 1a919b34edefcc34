#pragma once

#include "studio/app/page_message_joiner.h"
#include "studio/app/studio_shortcuts.h"

#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace tamsu {

class DownloadSaver;
class StudioDiagnostics;
struct PageJsonMessage;

// Reads what the studio's pages say through the "tamsu" script handler: keys from either view,
// and from the main view on a Gemini page its ready and sign-in messages, the sidebar's clicks,
// and JSON messages (images, source, downloads, uploads), large ones sent in slices and read
// on a worker. Everything here is page input.
class StudioPageMessages : public QObject {
    Q_OBJECT
public:
    // The name of the script handler that the pages call.
    static inline const QString kHandlerName = QStringLiteral("tamsu");

    // What the messages act on besides downloads and diagnostics.
    struct Handlers {
        std::function<void(const QString &name, KeySource source)> shortcut;
        // The main view shows a Gemini page: only such a page may say more than keys.
        std::function<bool()> onGemini;
        std::function<void()> ready;
        std::function<void(const QString &address)> signIn;
        std::function<void()> sidebarClick;
        // Images the page lists for "Send to phone"; they may be moved from.
        std::function<void(std::vector<nlohmann::json> &items)> images;
    };

    StudioPageMessages(DownloadSaver *downloads, StudioDiagnostics &diagnostics, Handlers handlers,
                       QObject *parent = nullptr);
    ~StudioPageMessages() override;

    // A message's arguments from the script handler of either view; the answer the page gets.
    nlohmann::json fromMain(const nlohmann::json &arguments);
    nlohmann::json fromPanel(const nlohmann::json &arguments);

    // The main view's navigations, for the messages that come in slices.
    void pageLeaving() { m_parts.pageLeaving(); }
    void pageLoaded() { m_parts.pageLoaded(); }
    void dropUnfinished() { m_parts.clear(); }
    // Messages read from now on, and those still being read, are dropped.
    void dispose();

private:
    // `joined`: the text is a message that came in slices, which holds no further slices.
    // The answer the page gets (null for most messages).
    nlohmann::json onMainText(const QString &text, bool joined = false);
    nlohmann::json onPageJson(const QString &text);
    void onMessagePart(QStringView part);
    QCoro::Task<void> onJoinedMessage(QByteArrayList parts);
    void actOnPageJson(PageJsonMessage &message);

    DownloadSaver *m_downloads;
    StudioDiagnostics &m_diagnostics;
    Handlers m_handlers;
    // Messages that the page sends in slices, until their last slice.
    PageMessageJoiner m_parts;
    bool m_disposed = false;
};

} // namespace tamsu
