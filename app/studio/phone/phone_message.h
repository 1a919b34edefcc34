#pragma once

#include <QString>

#include <optional>

namespace tamsu {

// A text message from the phone's page as the link reads it: only the keys the link acts on,
// each taken when it holds a text.
struct PhoneMessage {
    QString type{}; // empty when absent or not a text
    std::optional<QString> id{};
    std::optional<QString> name{};

    bool operator==(const PhoneMessage &) const = default;
};

// Reads a text message: nothing unless it is a JSON object nested no deeper than a page's
// messages may be (deeper values are refused while parsing; copying them would exhaust the stack).
std::optional<PhoneMessage> readPhoneMessage(const QString &text);

} // namespace tamsu
