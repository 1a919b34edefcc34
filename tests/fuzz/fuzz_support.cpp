/*
 * Helpers shared by the fuzz targets. They keep one QCoreApplication for the whole process, pump
 * or wait on its event loop, and point a fake backend at a reply. They also decide whether the
 * client would accept a reply and what text a reply value gives a profile. require() turns a
 * broken property into an abort, so libFuzzer keeps the input.
 */
#include "fuzz_support.h"

#include "platform/debug_log.h"
#include "services/backend_http.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>
#include <cstdlib>

namespace tamsu::fuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // These are static because QCoreApplication keeps using argc and argv for as long as it
    // exists.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives for the whole run
}

void ensureQuietApplication()
{
    ensureApplication();
    setDebugSink([](const QString &) {});
}

void answerWith(test::ApiFixture &fixture, const QString &path, const QByteArray &body, int status)
{
    fixture.signIn();
    fixture.backend.misbehave(path, test::FakeBackend::Misbehaviour::withBody(body, status));
}

void drainEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Deferred deletions are sent last, so objects that the events just run passed to deleteLater
    // are destroyed in this same drain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Each pass waits at most 10 ms for events, so `done` and the deadline are checked again
        // often even when no events arrive.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

std::optional<Json> replyJson(const QByteArray &body)
{
    return json::parseWithin<Json>(std::string_view(body.constData(), size_t(body.size())),
                                   BackendHttp::kMaxJsonDepth);
}

bool replyAccepted(int status, const QByteArray &body)
{
    const std::optional<Json> reply = replyJson(body);
    if (status != 200 || !reply || !reply->is_object())
        return false;
    const auto success = reply->find("success");
    // For example, status 200 with {"success":true} is accepted, but {"success":"true"} or
    // {"success":1} is not, because the value must be a boolean.
    return success != reply->end() && success->is_boolean() && success->get<bool>();
}

bool showsLibraryText(const QString &message, const QByteArray &body)
{
    // A body that itself contains the exception text is excused, since then the message may just
    // be repeating the reply.
    return message.contains(QLatin1String("json.exception")) && !body.contains("json.exception");
}

ProfileText profileText(const Json &object, const char *key, QString *text)
{
    // find is called only on an object; for any other value the result is none.
    const auto found = object.is_object() ? object.find(key) : object.end();
    if (!object.is_object() || found == object.end() || found->is_null())
        return ProfileText::none;
    if (found->is_object() || found->is_array())
        return ProfileText::skip;
    if (found->is_string())
        *text = QString::fromStdString(found->get<std::string>());
    else if (found->is_boolean())
        *text = found->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    else
        *text = json::textForm(*found);
    return ProfileText::text;
}

void require(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace tamsu::fuzz
