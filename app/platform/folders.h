#pragma once

#include <QString>

#include <optional>

namespace tamsu {

// The platform's well-known folders; nothing when the platform names none.
class Folders {
public:
    virtual ~Folders() = default;
    virtual std::optional<QString> downloads() const = 0;
    virtual std::optional<QString> documents() const = 0;
    virtual std::optional<QString> applicationSupport() const = 0;
    virtual std::optional<QString> temporary() const = 0;
    virtual std::optional<QString> pictures() const = 0;

    // The process-wide instance (the QStandardPaths one unless a test replaced it).
    static Folders &instance();
    // Replaces the instance (tests); null restores the platform's. Not owned.
    static void setInstance(Folders *folders);
};

} // namespace tamsu
