/*
 * Builds requests to the backend and holds the helpers the calls use to encode bodies and read
 * replies. request joins the base address and the path, then adds the headers and the bearer
 * token. The api helpers convert text to UTF-8, serialise JSON, format exception text and test
 * reply fields, treating a missing or null key as absent.
 */
#include "services/api_endpoint.h"

#include <QUrl>

namespace tamsu {

ApiEndpoint::ApiEndpoint(BackendHttp &http, QString baseUrl, ApiTimeouts timeouts)
    : m_http(http)
    , m_baseUrl(std::move(baseUrl))
    , m_timeouts(timeouts)
{
}

QNetworkRequest ApiEndpoint::request(const QString &path, const std::optional<QString> &token,
                                     ContentType contentType) const
{
    // The base address and the path are joined by plain concatenation, so each path must begin
    // with its own slash.
    QNetworkRequest request(QUrl(m_baseUrl + path));
    // With Unset, only the Accept header and the token are set; GETs and multipart sends use this.
    if (contentType == ContentType::Json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

namespace api {

std::string utf8(const QString &text)
{
    return json::toStdString(text);
}

QByteArray encode(const Json &body)
{
    return QByteArray::fromStdString(body.dump());
}

QString networkError(const std::exception &error)
{
    return QStringLiteral("Network error: ") + QString::fromUtf8(error.what());
}

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

bool succeeded(const HttpReply &reply, const Json &data)
{
    const Json &success = json::member(data, "success");
    // Both conditions must hold, so status 201 with success true still counts as a failure, as
    // does status 200 with success given as the text "true".
    return reply.status == 200 && success.is_boolean() && success.get<bool>();
}

bool isTrue(const Json &data, std::string_view key)
{
    const Json &value = json::member(data, key);
    return value.is_boolean() && value.get<bool>();
}

QString messageOr(const Json &data, const char *fallback)
{
    const Json &message = json::member(data, "message");
    // A message that is present but not text, such as a number, is converted with json::textForm.
    return message.is_null() ? QString::fromUtf8(fallback) : json::textForm(message);
}

Json valueOr(const Json &data, std::string_view key, Json fallback)
{
    const Json &value = json::member(data, key);
    // Only a null or missing key takes the fallback; a present false or 0 is returned as it is.
    return value.is_null() ? std::move(fallback) : value;
}

} // namespace api

} // namespace tamsu
