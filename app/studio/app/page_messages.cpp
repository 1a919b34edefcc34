/*
 * Reads the JSON page messages of the main view into a PageJsonMessage. Parsing is depth-limited,
 * and the string member "type" selects which fields are read. A missing or wrongly typed required
 * member leaves the type `ignored`. Values are moved or referenced out of the local parsed
 * document rather than copied. For sliced messages, the parts are joined and the first byte
 * decides between reading JSON and keeping text.
 */
#include "studio/app/page_messages.h"

#include "models/json_value.h"

#include <climits>
#include <cstdint>
#include <iterator>

namespace tamsu {

namespace {

// Returns a pointer into the object so callers can reference or move the member. The pointer is
// null when the key is absent.
nlohmann::json *member(nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

PageJsonMessage readPageJson(std::string_view utf8, bool decodeDownload)
{
    PageJsonMessage read;
    std::optional<nlohmann::json> parsed = json::parseWithin<nlohmann::json>(utf8, json::kPageDepth);
    // Input that fails to parse, is too deep, or is not an object reads as ignored.
    if (!parsed || !parsed->is_object())
        return read;
    nlohmann::json &message = *parsed;
    nlohmann::json *type = member(message, "type");
    if (!type || !type->is_string())
        return read;
    const std::string &kind = type->get_ref<const std::string &>();

    if (kind == "tamsu-images") {
        nlohmann::json *items = member(message, "items");
        if (!items || !items->is_array())
            return read;
        auto &list = items->get_ref<nlohmann::json::array_t &>();
        // The array's elements are moved out, since the parsed document is discarded when the
        // function returns.
        read.items.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        read.type = PageJsonMessage::Type::images;
    } else if (kind == "tamsu-source") {
        nlohmann::json *html = member(message, "html");
        if (!html || !html->is_string())
            return read;
        read.html = QString::fromStdString(html->get_ref<const std::string &>());
        read.type = PageJsonMessage::Type::source;
    } else if (kind == "tamsu-download") {
        nlohmann::json *data = member(message, "data");
        if (!data || !data->is_string())
            return read;
        const std::string &address = data->get_ref<const std::string &>();
        // A "data" string that does not start with "data:" leaves the whole message ignored.
        if (!address.starts_with("data:"))
            return read;
        nlohmann::json *name = member(message, "name");
        // The name falls back to "download" when it is absent or not a string.
        read.name = name && name->is_string() ? QString::fromStdString(name->get_ref<const std::string &>())
                                              : QStringLiteral("download");
        if (decodeDownload)
            read.decoded = decodeDataUrl(QByteArrayView(address.data(), qsizetype(address.size())));
        else
            read.dataUrl = QString::fromStdString(address);
        read.type = PageJsonMessage::Type::download;
    } else if (kind == "tamsu-upload") {
        nlohmann::json *size = member(message, "size");
        // Negative or fractional sizes such as -1 or 1.5 fail the unsigned test, so the message is
        // ignored.
        if (!size || !size->is_number_unsigned())
            return read;
        // The value is clamped to LLONG_MAX, so a huge unsigned size never turns negative as a
        // qint64.
        read.size = qint64(std::min<std::uint64_t>(size->get<std::uint64_t>(), std::uint64_t(LLONG_MAX)));
        nlohmann::json *name = member(message, "name");
        read.name = name && name->is_string() ? QString::fromStdString(name->get_ref<const std::string &>())
                                              : QStringLiteral("download");
        nlohmann::json *mime = member(message, "mime");
        if (mime && mime->is_string())
            read.mime = QString::fromStdString(mime->get_ref<const std::string &>());
        read.type = PageJsonMessage::Type::upload;
    }
    return read;
}

JoinedPageMessage readJoinedPageMessage(QByteArrayList parts)
{
    QByteArray joined = parts.join();
    // The slices are released right after joining, before parsing, so they are not held alongside
    // the parsed copy.
    parts.clear();
    JoinedPageMessage read;
    // Only a leading "{" selects JSON. Anything else, JSON with leading blanks included, is kept
    // as UTF-8 text.
    if (joined.startsWith('{'))
        read.json = readPageJson(std::string_view(joined.constData(), size_t(joined.size())), true);
    else
        read.text = QString::fromUtf8(joined);
    return read;
}

} // namespace tamsu
