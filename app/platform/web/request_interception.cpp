#include "platform/web/request_interception.h"

#include "platform/web/web_page.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tamsu {

namespace {

struct Redirected {
    QPointer<PageRequestInterceptor> interceptor;
    QUrl url;
    QByteArray method;
    // The request came: the token answers no other, and now only stands for the original
    // address, against which addresses relative to the answer resolve.
    bool answered = false;
};

// Redirected requests by one-time token, kept while their page lives; a page cannot guess a
// token, so it cannot reach another page's requests through the private scheme.
QHash<QString, Redirected> &redirected()
{
    static QHash<QString, Redirected> s_redirected;
    return s_redirected;
}

// Whether the page notices no difference when a request is answered through the private
// scheme, or sent back from it to its own address. Only GET and HEAD: the way back is a
// redirect, which would drop another method's body and turn it into a GET. Only what a page
// loads without CORS by default (style sheets, scripts, images, media, icons): a detour
// through another origin taints fetch() and XMLHttpRequest, which then arrive cross-origin
// and marked redirected, and would fail fonts and workers, which are bound to their origin.
// Documents never: one served from the private scheme would take its origin.
bool survivesTheDetour(const QWebEngineUrlRequestInfo &info)
{
    const QByteArray method = info.requestMethod();
    if (method != "GET" && method != "HEAD")
        return false;
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return true;
    default:
        return false;
    }
}

QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return {};
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

// Whether the page may read a substitute. The engine checks CORS against the headers that the
// private scheme generates, which allow every origin, and never sees the substitute's own: so
// they decide here, as the original server's answer. A request made in CORS mode carries its
// page's Origin; one to the page's own origin needed no permission before the detour. The
// request handed to the application holds none of the page's cookies, so "*" allows it.
bool pageMayRead(const InterceptedRequest &request, const SubstituteResponse &response)
{
    const QByteArray origin = headerValue(request.headers, "origin");
    if (origin.isEmpty() || sameOrigin(QUrl(QString::fromLatin1(origin)), request.url))
        return true;
    const QByteArray allowed = headerValue(response.headers, "access-control-allow-origin");
    return allowed == "*" || allowed == origin;
}

} // namespace

QByteArray InterceptionSchemeHandler::scheme()
{
    return QByteArrayLiteral("tamsu-intercept");
}

namespace {

void registerInterceptionScheme()
{
    QWebEngineUrlScheme scheme(InterceptionSchemeHandler::scheme());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so that secure pages load it; CORS-enabled, so that fetch() reaches it; free
    // of the page's content security policy, which named the original address only.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerInterceptionScheme)

namespace {

// An address that the page resolved against an answer from the private scheme (a module's
// import, a style sheet's url()): the private address mirrors the original's path, so the
// same path on the original origin is what the page meant. Sent there, it meets the page's
// interceptor as any other request. Only GET and HEAD, as every detour.
void redirectToOriginalOrigin(QWebEngineUrlRequestJob *job, const QUrl &original)
{
    const QByteArray method = job->requestMethod();
    if (method != "GET" && method != "HEAD") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl relative = job->requestUrl();
    QUrl target = original;
    target.setPath(relative.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    target.setQuery(relative.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    job->redirect(target);
}

} // namespace

void InterceptionSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const auto found = redirected().find(job->requestUrl().host());
    if (found == redirected().end() || !found->interceptor) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (found->answered) {
        redirectToOriginalOrigin(job, found->url);
        return;
    }
    found->answered = true;
    const Redirected entry = *found;
    InterceptedRequest request{entry.url, entry.method, {}};
    const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.append({it.key(), it.value()});
    entry.interceptor->serve(job, std::move(request));
}

PageRequestInterceptor::PageRequestInterceptor(WebPage *page)
    : QWebEngineUrlRequestInterceptor(page)
    , m_page(page)
{
}

PageRequestInterceptor::~PageRequestInterceptor()
{
    redirected().removeIf([this](const std::pair<const QString &, Redirected &> &entry) {
        return entry.second.interceptor == this;
    });
}

void PageRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme();
    if ((scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || !survivesTheDetour(info))
        return;
    if (const auto it = m_passThrough.find(url); it != m_passThrough.end()) {
        if (--it.value() == 0)
            m_passThrough.erase(it);
        return;
    }
    const WebViewCallbacks *callbacks = m_page->callbacks();
    if (!callbacks || !callbacks->interceptsRequest || !callbacks->onInterceptRequest)
        return;
    if (!callbacks->interceptsRequest(InterceptedRequest{url, info.requestMethod(), {}}))
        return;
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    redirected().insert(token, Redirected{this, url, info.requestMethod()});
    QUrl target;
    target.setScheme(QString::fromLatin1(InterceptionSchemeHandler::scheme()));
    target.setHost(token);
    // The original's path, so that addresses relative to the answer keep their meaning.
    const QString path = url.path(QUrl::FullyEncoded);
    target.setPath(path.isEmpty() ? QStringLiteral("/") : path, QUrl::TolerantMode);
    info.redirect(target);
}

QCoro::Task<void> PageRequestInterceptor::serve(QPointer<QWebEngineUrlRequestJob> job,
                                                InterceptedRequest request)
{
    QPointer<PageRequestInterceptor> self(this);
    std::optional<SubstituteResponse> response;
    if (const WebViewCallbacks *callbacks = m_page->callbacks(); callbacks && callbacks->onInterceptRequest)
        response = co_await callbacks->onInterceptRequest(request);
    if (!job)
        co_return;
    if (!self) {
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        co_return;
    }
    if (!response) {
        ++self->m_passThrough[request.url];
        job->redirect(request.url);
        co_return;
    }
    if (!pageMayRead(request, *response)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        co_return;
    }
    QByteArray contentType = response->contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream")
                                                             : response->contentType;
    if (!response->contentEncoding.isEmpty())
        contentType += QByteArrayLiteral(";charset=") + response->contentEncoding;
    auto *body = new QBuffer(job);
    body->setData(response->data);
    body->open(QIODevice::ReadOnly);
    job->reply(contentType, body);
}

} // namespace tamsu
