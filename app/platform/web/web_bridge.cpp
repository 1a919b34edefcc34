/*
 * Connects a page-side script to named handlers. pageScript builds the script once from two
 * resources, and setHandler files a handler under a name. call parses the arguments as a JSON
 * array, runs the handler and answers its result as JSON text. Every failure answers "null": an
 * unknown name, arguments that are bad, too deep or not an array, or a throwing handler.
 * resourceFailed hands valid addresses to the listener.
 */
#include "platform/web/web_bridge.h"

#include "models/json_value.h"
#include "platform/debug_log.h"

#include <QFile>

#include <exception>

namespace tamsu {

namespace {

QString readResource(const QString &path)
{
    QFile file(path);
    // A missing resource stops the program through qFatal.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QString buildPageScript()
{
    // Qt WebChannel's own client library, spliced into the bridge's private scope so that
    // the page's global names stay untouched.
    QString source = readResource(QStringLiteral(":/platform/web/web_bridge.js"));
    // Every occurrence of the marker comment is replaced by the library's text.
    source.replace(QStringLiteral("// @@QWEBCHANNEL@@"),
                   readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
    return source;
}

} // namespace

WebBridge::WebBridge(QObject *parent)
    : QObject(parent)
{
}

QString WebBridge::channelName()
{
    return QStringLiteral("tamsuNative");
}

QWebEngineScript WebBridge::pageScript()
{
    // Built on the first call and reused, so both resources are read once per run.
    static const QString s_source = buildPageScript();
    QWebEngineScript script;
    script.setName(QStringLiteral("tamsu-page-bridge"));
    script.setSourceCode(s_source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

void WebBridge::setHandler(const QString &name, ScriptHandler handler)
{
    // A handler under a name already in use replaces the old one.
    m_handlers.insert(name, std::move(handler));
}

void WebBridge::removeHandler(const QString &name)
{
    m_handlers.remove(name);
}

void WebBridge::setResourceFailureListener(std::function<void(const QUrl &)> listener)
{
    m_resourceFailureListener = std::move(listener);
}

QString WebBridge::call(const QString &name, const QString &argumentsJson)
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.cend())
        return QStringLiteral("null");
    const std::optional<nlohmann::json> parsed =
        json::parseWithin<nlohmann::json>(argumentsJson.toStdString(), json::kPageDepth);
    if (!parsed || !parsed->is_array())
        return QStringLiteral("null");
    const nlohmann::json &arguments = *parsed;
    // A copy: the handler may replace or remove itself while it runs.
    const ScriptHandler handler = *it;
    try {
        const nlohmann::json answer = handler(arguments);
        // Compact output; invalid UTF-8 in a string is replaced instead of making dump throw.
        return QString::fromStdString(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("page bridge: handler ") + name + QStringLiteral(" failed: ") +
                   QString::fromUtf8(error.what()));
    } catch (...) {
        debugPrint(QStringLiteral("page bridge: handler ") + name + QStringLiteral(" failed"));
    }
    return QStringLiteral("null");
}

void WebBridge::resourceFailed(const QString &url)
{
    const QUrl address(url);
    // Text that is no valid URL is dropped, as is every call while no listener is set.
    if (m_resourceFailureListener && address.isValid())
        m_resourceFailureListener(address);
}

} // namespace tamsu
