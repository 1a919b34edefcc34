#pragma once

#include "services/api_results.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tamsu {

class ApiEndpoint;
class ApiSessionStore;

// The backend's settings calls (the studio's and Google sign-in's addresses, the web view's
// style rules) and notification calls. Each answers nothing, or false, on any failure.
class SettingsApiCalls {
public:
    SettingsApiCalls(ApiEndpoint &endpoint, ApiSessionStore &session);

    QCoro::Task<std::optional<AddressSetting>> getWebViewUrl();
    QCoro::Task<std::optional<AddressSetting>> getGoogleLoginUrl();
    QCoro::Task<std::optional<WebviewStyleRules>> getWebviewStyleRules();
    QCoro::Task<NotificationsResult> getNotifications();
    QCoro::Task<bool> markNotificationRead(qint64 id);
    QCoro::Task<bool> markAllNotificationsRead();

private:
    ApiEndpoint &m_endpoint;
    ApiSessionStore &m_session;
};

} // namespace tamsu
