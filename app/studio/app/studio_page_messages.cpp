/*
 * Turns the texts the pages post through the script handler into actions on the Handlers, the
 * DownloadSaver and diagnostics, and returns the answer the page gets. Panel messages can only
 * trigger shortcuts; main-view messages other than keys and "tamsu-dpr:" are acted on only while
 * handlers.onGemini answers true. Messages sent in slices are gathered by a PageMessageJoiner and,
 * once whole, read on a worker before being acted on here. dispose drops unfinished slices and
 * lets joins still being read end without acting.
 */
#include "studio/app/studio_page_messages.h"

#include "config/built_in_settings.h"
#include "studio/app/diagnostics.h"
#include "studio/app/page_messages.h"
#include "studio/web/download_saver.h"
#include "utils/off_thread.h"

#include <QPointer>
#include <QUrl>

namespace tamsu {

namespace {

const QLatin1String kKeyPrefix("tamsu-key:");

// Only a string first argument counts; anything else yields nullopt, so the message is ignored and
// the page gets null.
std::optional<QString> firstText(const nlohmann::json &arguments)
{
    if (!arguments.is_array() || arguments.empty() || !arguments.front().is_string())
        return std::nullopt;
    return QString::fromStdString(arguments.front().get<std::string>());
}

} // namespace

StudioPageMessages::StudioPageMessages(DownloadSaver *downloads, StudioDiagnostics &diagnostics,
                                       Handlers handlers, QObject *parent)
    : QObject(parent)
    , m_downloads(downloads)
    , m_diagnostics(diagnostics)
    , m_handlers(std::move(handlers))
{
}

StudioPageMessages::~StudioPageMessages() = default;

void StudioPageMessages::dispose()
{
    m_disposed = true;
    m_parts.clear();
}

nlohmann::json StudioPageMessages::fromMain(const nlohmann::json &arguments)
{
    if (const auto text = firstText(arguments))
        return onMainText(*text);
    return nullptr;
}

nlohmann::json StudioPageMessages::fromPanel(const nlohmann::json &arguments)
{
    const auto text = firstText(arguments);
    // From the panel, anything but a key message is ignored.
    if (text && text->startsWith(kKeyPrefix))
        m_handlers.shortcut(text->mid(kKeyPrefix.size()), KeySource::panel);
    return nullptr;
}

nlohmann::json StudioPageMessages::onMainText(const QString &text, bool joined)
{
    // Keys are handled before the Gemini check, so any page in the main view can send them.
    if (text.startsWith(kKeyPrefix)) {
        m_handlers.shortcut(text.mid(kKeyPrefix.size()), KeySource::main);
        return nullptr;
    }
    if (text.startsWith(QLatin1String("tamsu-dpr:")))
        return nullptr;
    if (!m_handlers.onGemini())
        return nullptr;
    if (text == QLatin1String("tamsu-ready")) {
        m_handlers.ready();
    } else if (text.startsWith(QLatin1String("tamsu-signin:"))) {
        m_handlers.signIn(text.mid(13));
    } else if (text == QLatin1String("tamsu-sidebar-click")) {
        m_handlers.sidebarClick();
    } else if (text.startsWith(PageMessageJoiner::kPrefix)) {
        // A joined message that is itself a slice is dropped, so one join cannot feed another.
        if (!joined)
            onMessagePart(QStringView(text).sliced(PageMessageJoiner::kPrefix.size()));
    } else if (text.startsWith(u'{')) {
        // Texts starting with "{" are read as JSON; any other text falls through with a null
        // answer.
        return onPageJson(text);
    }
    return nullptr;
}

nlohmann::json StudioPageMessages::onPageJson(const QString &text)
{
    PageJsonMessage message = readPageJson(text.toStdString(), false);
    if (message.type == PageJsonMessage::Type::upload) {
        // The page posts the bytes to the address it gets here; only the studio's own origin may.
        const std::optional<QUrl> address = m_downloads->announceUpload(
            message.name, message.mime, message.size, QByteArray(builtin::kGeminiOrigin).toLower());
        // The page gets {"url": ...}, or null when announceUpload gives no address.
        return address ? nlohmann::json{{"url", address->toString().toStdString()}} : nlohmann::json();
    }
    actOnPageJson(message);
    return nullptr;
}

void StudioPageMessages::onMessagePart(QStringView part)
{
    PageMessageJoiner::Taken taken = m_parts.take(part);
    // Unfinished slices answer nothing; only a whole message is read.
    if (taken.outcome == PageMessageJoiner::Outcome::joined)
        onJoinedMessage(std::move(taken.message));
}

// A message that came in slices is joined, read and decoded on a worker; only acting on it
// is left to the UI thread, and what remains of it is freed on a worker again.
QCoro::Task<void> StudioPageMessages::onJoinedMessage(QByteArrayList parts)
{
    // The QPointer catches the object being destroyed while the worker reads; m_disposed catches
    // dispose in that time.
    QPointer self(this);
    auto reading = runOffThread(
        [parts = std::move(parts)]() mutable { return readJoinedPageMessage(std::move(parts)); });
    JoinedPageMessage message = co_await reading;
    if (self && !m_disposed) {
        // Joined text goes back through onMainText with joined set, which makes its own Gemini
        // check; joined JSON is checked here.
        if (message.text)
            onMainText(*message.text, true);
        else if (m_handlers.onGemini())
            actOnPageJson(message.json);
    }
    releaseOffThread(std::move(message));
}

void StudioPageMessages::actOnPageJson(PageJsonMessage &message)
{
    switch (message.type) {
    case PageJsonMessage::Type::ignored:
    case PageJsonMessage::Type::upload: // answered at once, never joined from slices
        break;
    case PageJsonMessage::Type::images:
        m_handlers.images(message.items);
        break;
    case PageJsonMessage::Type::source:
        m_diagnostics.writeText(QStringLiteral("app-source.html"), message.html);
        break;
    case PageJsonMessage::Type::download:
        // Bytes already decoded on the worker are preferred; otherwise the raw data URL is handed
        // over.
        if (message.decoded)
            m_downloads->fromDecodedDataUrl(std::move(*message.decoded), message.name);
        else
            m_downloads->fromDataUrl(std::move(message.dataUrl), message.name);
        break;
    }
}

} // namespace tamsu
