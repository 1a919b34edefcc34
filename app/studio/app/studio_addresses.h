#pragma once

#include <QString>

#include <optional>

namespace tamsu {

// True when the address, lower-cased, begins with the Gemini origin and "/".
bool isGeminiUrl(const std::optional<QString> &address);
// The Google accounts sign-in address that continues to `address`.
QString googleSignInUrl(const QString &address);
// True for no or an empty address, "about:blank…", and Google's or YouTube's accounts host.
bool isAuthPopupUrl(const std::optional<QString> &address);
// The lower-cased host without "www.", cut to its last two labels.
QString siteOf(const std::optional<QString> &address);

// An http: or https: address.
bool isWebAddress(const QString &address);
// Schemes that another application may be asked to open: they name a person or a number,
// never a file, a share or a program on this computer.
bool isSafeExternalAddress(const QString &address);
// Schemes that a web view shows by itself without reaching into this computer.
bool isViewableAddress(const QString &address);

} // namespace tamsu
