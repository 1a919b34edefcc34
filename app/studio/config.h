#pragma once

#include <QString>

#include <optional>

namespace tamsu {

// The studio's settings from environment variables; values are trimmed and a blank
// value counts as unset.
class StudioConfig {
public:
    static std::optional<QString> env(const QString &name);
    static std::optional<QString> diagDir();
    static bool diagSkipSignIn();
    // TAMSU_RELAY, else the built-in relay address; one trailing "/" removed.
    static QString relayBase();
};

} // namespace tamsu
