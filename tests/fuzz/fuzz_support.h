#pragma once

#include "models/json_value.h"
#include "support/api_fixture.h"

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tamsu::fuzz {

// The fuzzer's input as Qt bytes (a deep copy: the input buffer is only lent for one call).
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A QCoreApplication for targets that need Qt's event loop, timers or file system helpers;
// made once, on first use, and kept for the whole run.
void ensureApplication();

// ensureApplication() for a target whose code writes debug lines, with those lines dropped.
void ensureQuietApplication();

// Signs the fixture's client in and has its fake backend (on 127.0.0.1) answer `path` with the
// body and status.
void answerWith(test::ApiFixture &fixture, const QString &path, const QByteArray &body, int status);

// Runs posted events and finished coroutines until nothing is left to do.
void drainEvents();

// Runs the event loop until `done` answers true; false when `limit` passed first.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// A backend reply body decoded as the client decodes replies (nested at most as deep as it
// accepts); nothing when it is not JSON.
std::optional<Json> replyJson(const QByteArray &body);

// The client takes a reply as a success: status 200 and a JSON object whose "success" is true.
bool replyAccepted(int status, const QByteArray &body);

// The message shows a JSON library's exception text that the reply body itself did not hold.
bool showsLibraryText(const QString &message, const QByteArray &body);

// The text a reply's value stands for in a profile: none for absent or null, the text of a text,
// the decimal form of a number, "true" or "false"; `skip` for a list or an object, whose form
// each reader chooses for itself.
enum class ProfileText { none, text, skip };
ProfileText profileText(const Json &object, const char *key, QString *text);

// A property that must hold for every input: when it does not, prints `what` and aborts, which
// libFuzzer reports as a finding (with the input saved as a crash artefact).
void require(bool holds, const char *what);

} // namespace tamsu::fuzz
