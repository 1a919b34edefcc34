#pragma once

#include "platform/web/web_view_events.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <QCoro/QCoroTask>

class QWebEngineUrlRequestJob;

namespace tamsu {

class WebPage;

// Substitute responses for sub-resource requests. Qt WebEngine's request interceptor
// can only block or redirect a request, so a request that the application wants to
// answer is redirected to a private scheme with a one-time token; the scheme handler
// asks the application and either serves its substitute or redirects the request back
// to its own address, which the interceptor then lets through once. The private address
// keeps the original's path, and its token afterwards stands for the original origin, so
// that addresses relative to a served answer (a module's imports) reach their own origin.
// A page in CORS mode gets a substitute from another origin only if the substitute's own
// headers allow the page, as the original server's would have.
class InterceptionSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Registered when the application object is made: the engine accepts schemes only
    // before it starts, which any web engine object may do.
    static QByteArray scheme();

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// The interceptor of one page, installed while its settings ask for interception.
class PageRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit PageRequestInterceptor(WebPage *page);
    // Forgets the tokens of this page's requests.
    ~PageRequestInterceptor() override;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Answers a request that this interceptor redirected to the private scheme.
    QCoro::Task<void> serve(QPointer<QWebEngineUrlRequestJob> job, InterceptedRequest request);

private:
    WebPage *m_page;
    // Addresses handed back to the engine, let through once.
    QHash<QUrl, int> m_passThrough;
};

} // namespace tamsu
