// Text messages from the phone's page over the relay, as the phone link reads them: any text
// gives nothing or a message whose keys, written back as a JSON object, read back the same; a
// value nested beyond the page depth anywhere in it is refused without recursing over it.
#include "fuzz_support.h"
#include "studio/phone/phone_message.h"

using namespace tamsu;

namespace {

QString written(const PhoneMessage &message)
{
    nlohmann::json object{{"type", message.type.toStdString()}};
    if (message.id)
        object["id"] = message.id->toStdString();
    if (message.name)
        object["name"] = message.name->toStdString();
    return QString::fromStdString(object.dump());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const std::optional<PhoneMessage> message = readPhoneMessage(text);
    if (!message)
        return 0;
    fuzz::require(readPhoneMessage(written(*message)) == message, "a message written back reads the same");
    // The same message wrapped in as many object levels as the depth allows is too deep.
    QString nested = text;
    for (int level = 0; level <= json::kPageDepth; ++level)
        nested = QStringLiteral("{\"x\":") + nested + QLatin1Char('}');
    fuzz::require(!readPhoneMessage(nested), "a message nested beyond the page depth is refused");
    return 0;
}
