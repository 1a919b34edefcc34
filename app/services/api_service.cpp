/*
 * Provides the process-wide ApiClient. A client set through setInstance takes precedence;
 * otherwise a built-in HttpApiClient is created on first use and deleted by a Qt post routine when
 * the application shuts down. Also formats two result types for log lines.
 */
#include "services/api_service.h"

#include "services/http_api_client.h"

#include <QCoreApplication>

namespace tamsu {

namespace {

ApiClient *&replacement()
{
    // A function-local static is initialised on first call, so it never depends on the order in
    // which globals are initialised.
    static ApiClient *s_replacement = nullptr;
    return s_replacement;
}

HttpApiClient *&builtIn()
{
    static HttpApiClient *s_builtIn = nullptr;
    return s_builtIn;
}

} // namespace

ApiClient &ApiService::instance()
{
    // The replacement is not owned here. Calling setInstance(nullptr) falls back to the built-in
    // client, and a built-in client created earlier is still alive.
    if (replacement())
        return *replacement();
    if (!builtIn()) {
        builtIn() = new HttpApiClient;
        // Its network access manager must go while the application still exists.
        qAddPostRoutine([] { delete std::exchange(builtIn(), nullptr); });
    }
    return *builtIn();
}

void ApiService::setInstance(ApiClient *client)
{
    replacement() = client;
}

QString CheckSessionResult::toString() const
{
    return QStringLiteral("{success: %1, invalidSession: %2, message: %3}")
        .arg(success ? QStringLiteral("true") : QStringLiteral("false"),
             invalidSession ? QStringLiteral("true") : QStringLiteral("false"), message);
}

QString AddressSetting::toString() const
{
    // A missing url prints as the word null.
    return QStringLiteral("{url: %1, show_home_btn_webview: %2, show_home_btn_google: %3}")
        .arg(url ? *url : QStringLiteral("null"), json::textForm(showHomeBtnWebview),
             json::textForm(showHomeBtnGoogle));
}

} // namespace tamsu
