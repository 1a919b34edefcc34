// What pages and the backend hand the in-app browser: a shared data address either does not
// parse or parses to a type and bytes that, written back as a data address, parse the same;
// style rules either fail as "not a text" or build CSS, and the main page script always carries
// the selector list as a JSON literal that reads back unchanged (no value becomes script).
#include "fuzz_support.h"
#include "screens/in_app_browser/in_app_page_scripts.h"
#include "screens/in_app_browser/in_app_share_bridge.h"

#include <stdexcept>

using namespace tamsu;

namespace {

void checkDataAddress(const QString &address)
{
    const std::optional<InAppShareBridge::DataAddress> data = InAppShareBridge::parseDataAddress(address);
    if (!data || !data->bytes)
        return;
    const QString again = QStringLiteral("data:") + data->mimeType + QStringLiteral(";base64,") +
                          QString::fromLatin1(data->bytes->toBase64());
    const std::optional<InAppShareBridge::DataAddress> reparsed = InAppShareBridge::parseDataAddress(again);
    fuzz::require(reparsed && reparsed->mimeType == data->mimeType && reparsed->bytes == data->bytes,
                  "a parsed data address reads back the same");
}

void checkStyleRules(const QByteArray &input)
{
    // The input's lines are the selectors; the whole input, when it is JSON, the rules.
    const QStringList selectors = QString::fromUtf8(input).split(u'\n');
    std::vector<Json> rules;
    // Rules come from the backend's JSON, parsed within the page depth as every outside value.
    const std::optional<Json> parsed = json::parseWithin<Json>(
        std::string_view(input.constData(), std::size_t(input.size())), json::kPageDepth);
    if (parsed && parsed->is_array())
        rules.assign(parsed->begin(), parsed->end());
    QString source;
    try {
        source = InAppPageScripts::mainScript(selectors, rules);
    } catch (const std::runtime_error &) {
        return;
    }
    fuzz::require(source.endsWith(QLatin1String(");")), "the data closes the script");
    // The data is the script's last argument: the first ")({" whose rest up to the closing ");"
    // is one JSON object (a selector may hold ")({" too, inside a JSON text further on).
    nlohmann::json data;
    for (qsizetype start = source.indexOf(QLatin1String(")({")); start > 0 && !data.is_object();
         start = source.indexOf(QLatin1String(")({"), start + 1)) {
        const std::string literal = source.mid(start + 2, source.size() - start - 4).toStdString();
        data = nlohmann::json::parse(literal, nullptr, false);
    }
    fuzz::require(data.is_object() && data.contains("selector"), "the data is one JSON object");
    fuzz::require(QString::fromStdString(data["selector"].get<std::string>()) ==
                      InAppPageScripts::buildQuerySelector(selectors),
                  "the selector list reads back unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray input = fuzz::bytes(data, size);
    checkDataAddress(QString::fromUtf8(input));
    checkStyleRules(input);
    return 0;
}
