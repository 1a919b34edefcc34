#pragma once

#include "services/backend_http.h"

#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tamsu {

// How long the calls wait for their whole reply. Three calls have a time-out of their own; every
// other call ends by `call` at the latest (well past the longest wait a screen puts on one, so a
// live backend never meets it), and a profile save with its photo by `upload`.
struct ApiTimeouts {
    std::chrono::milliseconds styleRules{10000};
    std::chrono::milliseconds notifications{10000};
    std::chrono::milliseconds markRead{8000};
    std::chrono::milliseconds call{30000};
    std::chrono::milliseconds upload{120000};
};

// Where the backend's calls go and how a request to it is made.
class ApiEndpoint {
public:
    enum class ContentType { Json, Unset };

    ApiEndpoint(BackendHttp &http, QString baseUrl, ApiTimeouts timeouts);

    // A request for a path under the base address, with the bearer token when there is one.
    QNetworkRequest request(const QString &path, const std::optional<QString> &token,
                            ContentType contentType = ContentType::Json) const;

    BackendHttp &http() const { return m_http; }
    const QString &baseUrl() const { return m_baseUrl; }
    const ApiTimeouts &timeouts() const { return m_timeouts; }

private:
    BackendHttp &m_http;
    QString m_baseUrl;
    ApiTimeouts m_timeouts;
};

// What the calls tell the backend and how they read its replies.
namespace api {

// What the backend is told about this application.
inline constexpr char kAppVersion[] = "1.0.10";
inline constexpr char kPlatform[] = "android";
inline constexpr char kAppQuery[] = "?app_version=1.0.10&platform=android";

inline const QString kNoToken = QStringLiteral("No auth token found");

std::string utf8(const QString &text);
QByteArray encode(const Json &body);
QString networkError(const std::exception &error);
QString describe(const std::exception &error);

// A call succeeds only on status 200 with "success" the boolean true.
bool succeeded(const HttpReply &reply, const Json &data);
bool isTrue(const Json &data, std::string_view key);
// The reply's "message" when it has a non-null one, else the fallback.
QString messageOr(const Json &data, const char *fallback);
Json valueOr(const Json &data, std::string_view key, Json fallback);

} // namespace api

} // namespace tamsu
