/*
 * Runs a local HTTP server that records each incoming request and answers it from in-memory users,
 * session tokens and notifications. handle() turns the server request into a Request with the
 * "/api" prefix cut off, stores it, emits requestArrived, then uses the per-path Misbehaviour to
 * drop, delay, replace or restatus the answer. answer() routes by method and exact path to one
 * handler, which reads or changes the shared state and returns an Answer that respond() writes
 * out. Tests set state through the public setters before or between requests and inspect the
 * recorded requests afterwards.
 */
#include "fake_backend.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tamsu::test {

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Empty text is sent as JSON null rather than as an empty string, which userJson() relies on for
// the optional name parts.
Json textOrNull(const QString &text)
{
    return text.isEmpty() ? Json(nullptr) : Json(utf8(text));
}

// Methods other than these five become "OTHER", which no route in answer() matches, so such
// requests get the 404 answer.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// One part of a multipart/form-data body.
struct FormPart {
    QByteArray name;
    // Empty when the Content-Disposition line has no filename parameter.
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
};

// Returns the value of a quoted parameter such as name="x" found in the header line, or an empty
// array when there is none; unquoted values are not recognised.
QByteArray headerParameter(const QByteArray &header, const QByteArray &parameter)
{
    const QRegularExpression pattern(QStringLiteral("%1=\"([^\"]*)\"").arg(QString::fromLatin1(parameter)));
    const auto match = pattern.match(QString::fromUtf8(header));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

// Splits a multipart body on its boundary and returns the parts in body order, each with its
// headers read from the lines before its first blank line. Returns no parts when the content type
// names no boundary.
QList<FormPart> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    QList<FormPart> parts;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    // 9 is the length of "boundary=", so this takes everything after it; a quoted boundary is then
    // cut at its closing quote.
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    // Each part starts with "--" plus the boundary, so boundary "xyz" gives "--xyz"; the closing
    // delimiter is followed by a further "--".
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        // A delimiter followed by "--" is the closing one, so no part follows it.
        if (body.mid(position, 2) == "--")
            break;
        position += 2; // CRLF after the delimiter
        // The part ends at the CRLF before the next delimiter; that CRLF belongs to the delimiter,
        // not to the part's body. Without a next delimiter the body is incomplete and parsing
        // stops.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), position);
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(position, next - position);
        // Headers and body are separated by the first blank line; a chunk without one is skipped.
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        if (split >= 0) {
            FormPart part;
            part.body = chunk.mid(split + 4);
            // Splitting on LF and trimming removes the CR, so CRLF and bare LF header lines both
            // work; header names are matched case-insensitively.
            for (const QByteArray &line : chunk.left(split).split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.toLower().startsWith("content-disposition:")) {
                    part.name = headerParameter(trimmed, "name");
                    part.fileName = headerParameter(trimmed, "filename");
                } else if (trimmed.toLower().startsWith("content-type:")) {
                    // 13 is the length of "content-type:".
                    part.contentType = trimmed.mid(13).trimmed();
                }
            }
            parts << part;
        }
        // next points at the CRLF before the delimiter, so skipping 2 bytes lands on the delimiter
        // for the next round.
        position = next + 2;
    }
    return parts;
}

} // namespace

// ---- misbehaviour factories ----

FakeBackend::Misbehaviour FakeBackend::Misbehaviour::withStatus(int status)
{
    // Only the status is set, so the path still does its normal work and only the status code
    // changes.
    Misbehaviour misbehaviour;
    misbehaviour.status = status;
    return misbehaviour;
}

FakeBackend::Misbehaviour FakeBackend::Misbehaviour::withBody(QByteArray body, int status)
{
    // A body makes handle() skip answer() entirely and send these bytes as text/plain, with the
    // status defaulting to 200.
    Misbehaviour misbehaviour;
    misbehaviour.status = status;
    misbehaviour.body = std::move(body);
    return misbehaviour;
}

FakeBackend::Misbehaviour FakeBackend::Misbehaviour::withJson(const Json &body, int status)
{
    // The JSON is serialised here but still sent as text/plain, since handle() labels every
    // replacement body that way.
    return withBody(QByteArray::fromStdString(body.dump()), status);
}

FakeBackend::Misbehaviour FakeBackend::Misbehaviour::delayedBy(std::chrono::milliseconds delay)
{
    // Only the timing changes; the answer is worked out when the delay ends.
    Misbehaviour misbehaviour;
    misbehaviour.delay = delay;
    return misbehaviour;
}

FakeBackend::Misbehaviour FakeBackend::Misbehaviour::dropped()
{
    // handle() checks drop first, so status, body and delay are ignored while it is set.
    Misbehaviour misbehaviour;
    misbehaviour.drop = true;
    return misbehaviour;
}

// Header names are compared case-insensitively and the first match wins; a missing header gives an
// empty array.
QByteArray FakeBackend::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Json FakeBackend::Request::json() const
{
    // Parsed without throwing: a body that is not JSON yields a value that is not an object, which
    // handlers check with is_object() before reading fields.
    return Json::parse(body.toStdString(), nullptr, false);
}

// ---- server ----

FakeBackend::FakeBackend(QObject *parent)
    : QObject(parent)
{
    // No routes are registered, so every request reaches the missing handler and answer() does all
    // the routing.
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    // Port 0 lets the system pick a free port on the loopback address; the chosen port is kept for
    // origin(). The assertion only acts in builds where Q_ASSERT is enabled.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(m_port != 0);
}

QString FakeBackend::origin() const
{
    // Uses the same address the server listens on, and is also the prefix of the photo links built
    // in userJson().
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeBackend::handle(const QHttpServerRequest &httpRequest, QHttpServerResponder &&responder)
{
    Request request;
    request.method = methodName(httpRequest.method());
    request.path = httpRequest.url().path();
    // For example "/api/auth/login" is stored as "/auth/login"; misbehaviours, requestsTo() and
    // answer() all use this shortened path, while paths without the prefix are kept whole.
    if (request.path.startsWith(QLatin1String("/api/")))
        request.path = request.path.mid(4);
    request.query = httpRequest.url().query();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    // Recorded before any misbehaviour applies, so dropped and delayed requests still appear in
    // requests().
    m_requests << request;
    Q_EMIT requestArrived(request.path);

    // value() gives a default Misbehaviour (no status, no body, zero delay, no drop) for paths
    // never set, which leads to the normal answer.
    const Misbehaviour misbehaviour = m_misbehaviours.value(request.path);
    if (misbehaviour.drop) {
        // Closed once the server has finished with this request: it still reads the socket's
        // state after the handler returns.
        QPointer<QTcpSocket> socket(responder.socket());
        // The QPointer guards against the socket being deleted before the zero-delay timer runs.
        QTimer::singleShot(0, this, [socket] {
            if (socket)
                socket->abort();
        });
        return;
    }
    // Captures copies of the request and misbehaviour so it can run after handle() returns. The
    // normal answer is computed when finish runs, so a delayed request sees any state changed
    // during the delay.
    const auto finish = [this, request, misbehaviour](QHttpServerResponder &target) {
        Answer result;
        if (misbehaviour.body) {
            result.body = *misbehaviour.body;
            result.contentType = "text/plain";
        } else {
            result = answer(request);
        }
        // A status override also applies to a replacement body, and when only the status is
        // replaced the handler's side effects, such as issued tokens, still happen.
        if (misbehaviour.status)
            result.status = *misbehaviour.status;
        respond(target, result);
    };
    // A zero or negative delay answers at once, inside the server's handler call.
    if (misbehaviour.delay.count() <= 0) {
        finish(responder);
        return;
    }
    // The responder is move-only, so it is moved into a shared_ptr that the copyable timer lambda
    // can hold until the delay ends.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket(held->socket());
    QTimer::singleShot(misbehaviour.delay, this, [held, socket, finish] {
        // If the socket was deleted or disconnected during the delay, nothing is written.
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            finish(*held);
    });
}

void FakeBackend::respond(QHttpServerResponder &responder, const Answer &answer)
{
    // The integer status is cast straight to the responder's status enum, so any number a
    // Misbehaviour sets is passed through.
    responder.write(answer.body, answer.contentType,
                    static_cast<QHttpServerResponder::StatusCode>(answer.status));
}

FakeBackend::Answer FakeBackend::json(const Json &body, int status)
{
    // Serialises the JSON and labels it application/json; every structured answer of the handlers
    // is built here.
    return Answer{status, QByteArray::fromStdString(body.dump()), "application/json"};
}

FakeBackend::Answer FakeBackend::unauthenticated()
{
    // Shared 401 answer for paths that need a valid Bearer token.
    return json({{"success", false}, {"message", "Unauthenticated."}}, 401);
}

FakeBackend::Answer FakeBackend::answer(const Request &request)
{
    // Routing compares the exact method and the path after the "/api" prefix was removed; the
    // query string plays no part.
    const QString &path = request.path;
    const QByteArray &method = request.method;
    if (method == "POST" && path == QLatin1String("/auth/send-otp"))
        return sendOtp(request);
    if (method == "POST" && path == QLatin1String("/auth/login-with-otp"))
        return loginWithOtp(request);
    if (method == "POST" && path == QLatin1String("/auth/login"))
        return login(request);
    if (method == "GET" && path == QLatin1String("/auth/check-session"))
        return checkSession(request);
    if (method == "GET" && path == QLatin1String("/homescreen"))
        return homeScreen(request);
    if (method == "GET" && path == QLatin1String("/auth/profile"))
        return profile(request);
    if (method == "POST" && path == QLatin1String("/auth/profile"))
        return updateProfile(request);
    if (method == "DELETE" && path == QLatin1String("/auth/delete-account"))
        return deleteAccount(request);
    if (method == "POST" && path == QLatin1String("/auth/logout"))
        return logout(request);
    if (method == "GET" && path == QLatin1String("/settings/webview-url"))
        return addressSetting(request, m_webViewUrl, "database", true);
    if (method == "GET" && path == QLatin1String("/settings/google-login-url"))
        return addressSetting(request, m_googleLoginUrl, "config", false);
    if (method == "GET" && path == QLatin1String("/settings/webview-style-rules"))
        return styleRules(request);
    if (method == "GET" && path == QLatin1String("/notifications"))
        return notificationList(request);
    if (method == "POST" && path == QLatin1String("/notifications/read-all"))
        return markRead(request, std::nullopt);
    // Only digits are accepted as the id, so "/notifications/7/read" marks notification 7 while
    // "/notifications/abc/read" falls through to 404.
    static const QRegularExpression s_markOne(QStringLiteral("^/notifications/(\\d+)/read$"));
    if (const auto match = s_markOne.match(path); method == "POST" && match.hasMatch())
        return markRead(request, match.captured(1).toLongLong());
    // Any GET under /media/photos/ goes to photo(), which reads the user id from the path.
    if (method == "GET" && path.startsWith(QLatin1String("/media/photos/")))
        return photo(request);
    return json({{"success", false}, {"message", "Not found"}}, 404);
}

// ---- state ----

qint64 FakeBackend::addUser(User user)
{
    // Ids come from a counter starting at 1 and are never reused, even after deleteAccount removes
    // a user; any id set by the caller is overwritten.
    user.id = m_nextUserId++;
    m_users.insert(user.id, user);
    return user.id;
}

FakeBackend::User *FakeBackend::user(qint64 id)
{
    const auto found = m_users.find(id);
    // Returns null for an unknown id.
    return found == m_users.end() ? nullptr : &*found;
}

FakeBackend::User *FakeBackend::userByMobile(const QString &mobile)
{
    // Searched in ascending id order, so when several users share a mobile number the one with the
    // lowest id is returned.
    for (User &candidate : m_users) {
        if (candidate.mobile == mobile)
            return &candidate;
    }
    return nullptr;
}

QString FakeBackend::issueToken(qint64 userId)
{
    // Tokens look like "<user id>|fake-session-<n>" with n from one counter for all users, so user
    // 3's token issued first in a fresh backend is "3|fake-session-1" and no two tokens repeat.
    const QString token = QStringLiteral("%1|fake-session-%2").arg(userId).arg(m_nextToken++);
    m_tokens.insert(token, userId);
    return token;
}

void FakeBackend::revokeAllTokens()
{
    // Users are kept; only the sessions go, so signedInUser() then fails for every request.
    m_tokens.clear();
}

bool FakeBackend::isTokenValid(const QString &token) const
{
    return m_tokens.contains(token);
}

qint64 FakeBackend::addNotification(Notification notification)
{
    // Ids come from a counter starting at 1, and the list keeps insertion order, which
    // notificationList() preserves.
    notification.id = m_nextNotificationId++;
    m_notifications << notification;
    return notification.id;
}

void FakeBackend::setStyleRules(Json hideSelectors, Json styleRules)
{
    m_hideSelectors = std::move(hideSelectors);
    m_styleRules = std::move(styleRules);
}

void FakeBackend::misbehave(const QString &path, Misbehaviour misbehaviour)
{
    // Replaces any earlier misbehaviour for the same path; the path must be given without "/api",
    // as handle() stores it.
    m_misbehaviours.insert(path, misbehaviour);
}

void FakeBackend::behave(const QString &path)
{
    m_misbehaviours.remove(path);
}

void FakeBackend::behaveEverywhere()
{
    m_misbehaviours.clear();
}

QList<FakeBackend::Request> FakeBackend::requestsTo(const QString &path) const
{
    // Exact comparison of the stored path, so the query string is not part of the match; results
    // keep arrival order.
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.path == path)
            matching << request;
    }
    return matching;
}

std::optional<FakeBackend::Request> FakeBackend::lastRequestTo(const QString &path) const
{
    const QList<Request> matching = requestsTo(path);
    if (matching.isEmpty())
        return std::nullopt;
    return matching.constLast();
}

FakeBackend::User *FakeBackend::signedInUser(const Request &request)
{
    // The "Bearer " prefix is matched case-sensitively; everything after its 7 characters is taken
    // as the token.
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    const auto found = m_tokens.constFind(QString::fromUtf8(authorization.mid(7)));
    // A token whose user has since been removed also yields null, because user() finds no entry.
    return found == m_tokens.constEnd() ? nullptr : user(*found);
}

Json FakeBackend::userJson(const User &user) const
{
    // Empty optional name parts become null, and the photo link points at this server's photo()
    // route only while the user has a photo; the email verification time is present exactly when
    // an email is.
    return {{"id", user.id},
            {"name", utf8(user.name)},
            {"first_name", textOrNull(user.firstName)},
            {"last_name", textOrNull(user.lastName)},
            {"username", textOrNull(user.username)},
            {"email", user.email ? Json(utf8(*user.email)) : Json(nullptr)},
            {"mobile", utf8(user.mobile)},
            {"profile_photo_url",
             user.photo.isEmpty() ? Json(nullptr)
                                  : Json(utf8(origin() + QStringLiteral("/media/photos/%1").arg(user.id)))},
            {"is_verified", user.verified},
            {"email_verified_at", user.email ? Json("2024-05-01T10:00:00.000000Z") : Json(nullptr)},
            {"created_at", "2024-05-01T10:00:00.000000Z"},
            {"updated_at", "2024-05-01T10:00:00.000000Z"}};
}

// ---- account paths ----

FakeBackend::Answer FakeBackend::sendOtp(const Request &request)
{
    const Json body = request.json();
    // A missing or non-string mobile, or a body that is not an object, becomes an empty string,
    // which then fails the ten-digit check.
    const QString mobile = body.is_object() && body.value("mobile", Json()).is_string()
                               ? QString::fromStdString(body["mobile"].get<std::string>())
                               : QString();
    // The format is checked before registration, so a malformed number gets 422 even when
    // registration is closed.
    static const QRegularExpression s_tenDigits(QStringLiteral("^\\d{10}$"));
    if (!s_tenDigits.match(mobile).hasMatch()) {
        return json({{"success", false},
                     {"message", "The mobile field must be 10 digits."},
                     {"errors", {{"mobile", {"The mobile field must be 10 digits."}}}}},
                    422);
    }
    // An unknown number is registered on the spot with only its mobile set while registration is
    // open; closed registration answers 404 with not_registered.
    if (!userByMobile(mobile)) {
        if (!m_registrationOpen) {
            return json({{"success", false},
                         {"not_registered", true},
                         {"message", "This mobile number is not registered."}},
                        404);
        }
        User fresh;
        fresh.mobile = mobile;
        addUser(fresh);
    }
    // The code is returned in the answer so tests can finish a login directly; every number
    // receives the same m_otpCode.
    return json({{"success", true},
                 {"message", "OTP sent to your mobile number"},
                 {"email_otp_sent", false},
                 {"debug_mobile_otp", utf8(m_otpCode)},
                 {"debug_email_otp", nullptr}});
}

FakeBackend::Answer FakeBackend::loginWithOtp(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return json({{"success", false}, {"message", "Invalid request"}}, 400);
    const QString mobile = QString::fromStdString(body.value("mobile", std::string()));
    const QString otp = QString::fromStdString(body.value("otp", std::string()));
    // The number is looked up before the code is checked, so an unknown number gets 404 even with
    // the correct code.
    User *found = userByMobile(mobile);
    if (!found) {
        return json({{"success", false},
                     {"not_registered", true},
                     {"message", "This mobile number is not registered."}},
                    404);
    }
    if (otp != m_otpCode)
        return json({{"success", false}, {"message", "The OTP is invalid or has expired."}}, 422);
    // Each successful login issues a fresh token; the user's earlier tokens stay valid.
    return json({{"success", true},
                 {"message", "Login successful"},
                 {"data", {{"token", utf8(issueToken(found->id))}, {"user", userJson(*found)}}}});
}

FakeBackend::Answer FakeBackend::login(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return json({{"success", false}, {"message", "Invalid request"}}, 400);
    const QString who = QString::fromStdString(body.value("email_or_username", std::string()));
    const QString password = QString::fromStdString(body.value("password", std::string()));
    // Users are tried in ascending id order; the login name matches a non-empty username or the
    // email, and a user without a password never logs in this way.
    for (const User &candidate : std::as_const(m_users)) {
        const bool named = (!candidate.username.isEmpty() && candidate.username == who) ||
                           (candidate.email && *candidate.email == who);
        if (named && !candidate.password.isEmpty() && candidate.password == password) {
            return json(
                {{"success", true},
                 {"message", "Login successful"},
                 {"data", {{"token", utf8(issueToken(candidate.id))}, {"user", userJson(candidate)}}}});
        }
    }
    return json({{"success", false}, {"message", "Invalid credentials"}}, 401);
}

FakeBackend::Answer FakeBackend::checkSession(const Request &request)
{
    // A missing, malformed or revoked token gives the invalid_session answer, which differs from
    // the plain unauthenticated() answer used by the other paths.
    if (!signedInUser(request)) {
        return json({{"success", false},
                     {"invalid_session", true},
                     {"message", "Session expired. You have been logged in from another device."}},
                    401);
    }
    return json({{"success", true}, {"message", "Session valid"}});
}

FakeBackend::Answer FakeBackend::homeScreen(const Request &request)
{
    const User *current = signedInUser(request);
    if (!current)
        return unauthenticated();
    return json(
        {{"success", true}, {"message", "Home screen data"}, {"data", {{"user", userJson(*current)}}}});
}

FakeBackend::Answer FakeBackend::profile(const Request &request)
{
    const User *current = signedInUser(request);
    if (!current)
        return unauthenticated();
    return json({{"success", true}, {"data", {{"user", userJson(*current)}}}});
}

FakeBackend::Answer FakeBackend::updateProfile(const Request &request)
{
    User *current = signedInUser(request);
    if (!current)
        return unauthenticated();
    const QList<FormPart> parts = parseMultipart(request.header("Content-Type"), request.body);
    QHash<QByteArray, FormPart> byName;
    // Duplicate field names keep the last part, since insert() replaces earlier entries.
    for (const FormPart &part : parts)
        byName.insert(part.name, part);
    // A missing first_name part gives an empty body and is rejected like blank text; the check
    // comes before any change, so a rejected update leaves the user as it was.
    const QString firstName = QString::fromUtf8(byName.value("first_name").body).trimmed();
    if (firstName.isEmpty()) {
        return json({{"success", false},
                     {"message", "The first name field is required."},
                     {"errors", {{"first_name", {"The first name field is required."}}}}},
                    422);
    }
    current->firstName = firstName;
    current->lastName = QString::fromUtf8(byName.value("last_name").body).trimmed();
    // For example "Ann" with an empty last name gives "Ann", not "Ann ", because the joined name
    // is trimmed.
    current->name = QString(current->firstName + QLatin1Char(' ') + current->lastName).trimmed();
    // Removal is applied before a new upload, so a request carrying both remove_photo=1 and
    // profile_photo ends with the new photo.
    if (byName.value("remove_photo").body == "1") {
        current->photo.clear();
        current->photoType.clear();
    }
    if (byName.contains("profile_photo")) {
        current->photo = byName.value("profile_photo").body;
        current->photoType = byName.value("profile_photo").contentType;
    }
    return json({{"success", true},
                 {"message", "Profile updated successfully"},
                 {"data", {{"user", userJson(*current)}}}});
}

FakeBackend::Answer FakeBackend::deleteAccount(const Request &request)
{
    const User *current = signedInUser(request);
    if (!current)
        return unauthenticated();
    const Json body = request.json();
    // The confirmation must be exactly "DELETE".
    if (!body.is_object() || body.value("confirmation", std::string()) != "DELETE")
        return json({{"success", false}, {"message", "Please type DELETE to confirm"}}, 422);
    // The id is copied before removal, because current points into m_users and is no longer valid
    // afterwards.
    const qint64 id = current->id;
    m_users.remove(id);
    // Every token of the removed user is erased, not only the one used for this request.
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = *it == id ? m_tokens.erase(it) : std::next(it);
    return json({{"success", true}, {"message", "Account deleted successfully"}});
}

FakeBackend::Answer FakeBackend::logout(const Request &request)
{
    if (!signedInUser(request))
        return unauthenticated();
    // Only the token used for this request is removed; other sessions of the same user stay valid.
    // mid(7) skips "Bearer ", which signedInUser() already confirmed.
    m_tokens.remove(QString::fromUtf8(request.header("Authorization").mid(7)));
    return json({{"success", true}, {"message", "Logged out successfully"}});
}

// ---- settings and notification paths ----

FakeBackend::Answer FakeBackend::addressSetting(const Request &request, const QString &url,
                                                const char *source, bool needsToken)
{
    // The web view address needs a session while the login address does not, following the
    // needsToken flags passed in answer().
    if (needsToken && !signedInUser(request))
        return unauthenticated();
    return json({{"success", true},
                 {"url", utf8(url)},
                 {"source", source},
                 {"show_home_btn_webview", true},
                 {"show_home_btn_google", true}});
}

FakeBackend::Answer FakeBackend::styleRules(const Request &request)
{
    if (!signedInUser(request))
        return unauthenticated();
    // Both lists are sent as stored by setStyleRules(), without checking their shape.
    return json({{"success", true}, {"hide_selectors", m_hideSelectors}, {"style_rules", m_styleRules}});
}

FakeBackend::Answer FakeBackend::notificationList(const Request &request)
{
    if (!signedInUser(request))
        return unauthenticated();
    Json items = Json::array();
    int unread = 0;
    for (const Notification &notification : std::as_const(m_notifications)) {
        items.push_back({{"id", notification.id},
                         {"title", utf8(notification.title)},
                         {"body", utf8(notification.body)},
                         {"icon", utf8(notification.icon)},
                         {"time_ago", utf8(notification.timeAgo)},
                         {"unread", notification.unread}});
        // Notifications are not kept per user, so every signed-in user sees the same list and the
        // same unread count.
        unread += notification.unread ? 1 : 0;
    }
    return json({{"success", true}, {"items", items}, {"unread_count", unread}});
}

FakeBackend::Answer FakeBackend::markRead(const Request &request, std::optional<qint64> id)
{
    if (!signedInUser(request))
        return unauthenticated();
    // Marking all counts as found even with no notifications, so read-all always succeeds; a
    // single id that matches nothing gives 404.
    bool found = !id;
    for (Notification &notification : m_notifications) {
        if (!id || notification.id == *id) {
            notification.unread = false;
            found = true;
        }
    }
    if (!found)
        return json({{"success", false}, {"message", "Notification not found"}}, 404);
    return json({{"success", true}});
}

FakeBackend::Answer FakeBackend::photo(const Request &request)
{
    // Section 3 of "/media/photos/5" is "5". A non-numeric id converts to 0, which no user has
    // since ids start at 1, so it gets 404 like a user without a photo.
    const User *owner = user(request.path.section(QLatin1Char('/'), 3, 3).toLongLong());
    if (!owner || owner->photo.isEmpty())
        return json({{"success", false}, {"message", "Not found"}}, 404);
    // Sent with the uploaded part's content type, or image/jpeg when the upload gave none.
    return Answer{200, owner->photo,
                  owner->photoType.isEmpty() ? QByteArray("image/jpeg") : owner->photoType};
}

} // namespace tamsu::test
