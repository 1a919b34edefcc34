#pragma once

#include "models/json_value.h"

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponder;

namespace tamsu::test {

// The maker's backend in miniature: a real HTTP server on 127.0.0.1 that serves every path of
// the REST API under "/api" from in-memory state, and can be told to misbehave per path.
class FakeBackend : public QObject {
    Q_OBJECT
public:
    struct User {
        qint64 id = 0;
        QString mobile{};
        QString name{};
        QString firstName{};
        QString lastName{};
        QString username{};
        std::optional<QString> email{};
        QString password{};
        bool verified = true;
        QByteArray photo{};
        QByteArray photoType{};
    };

    // How one path answers instead of its normal answer, until told otherwise.
    struct Misbehaviour {
        std::optional<int> status;      // replaces the status of the normal answer
        std::optional<QByteArray> body; // answers exactly these bytes; the path's work is skipped
        std::chrono::milliseconds delay{0};
        bool drop = false; // closes the connection without an answer

        static Misbehaviour withStatus(int status);
        static Misbehaviour withBody(QByteArray body, int status = 200);
        static Misbehaviour withJson(const Json &body, int status = 200);
        static Misbehaviour delayedBy(std::chrono::milliseconds delay);
        static Misbehaviour dropped();
    };

    struct Request {
        QByteArray method{};
        QString path; // without "/api" and without the query
        QString query{};
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body{};

        QByteArray header(const QByteArray &name) const;
        Json json() const; // the body decoded (null when it is not JSON)
    };

    struct Notification {
        qint64 id = 0;
        QString title{};
        QString body{};
        QString icon{};
        QString timeAgo{};
        bool unread = true;
    };

    explicit FakeBackend(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>", to give the client as its origin.
    QString origin() const;

    // ---- state ----
    qint64 addUser(User user);
    User *user(qint64 id);
    User *userByMobile(const QString &mobile);
    QString issueToken(qint64 userId); // a valid session token for that user
    void revokeAllTokens();            // every session becomes invalid ("logged in elsewhere")
    bool isTokenValid(const QString &token) const;
    // When closed, a code for an unknown number is refused as not registered.
    void setRegistrationOpen(bool open) { m_registrationOpen = open; }
    // The code that every number receives (default "123456").
    void setOtpCode(const QString &code) { m_otpCode = code; }
    QString otpCode() const { return m_otpCode; }
    qint64 addNotification(Notification notification);
    const QList<Notification> &notifications() const { return m_notifications; }
    void setWebViewUrl(const QString &url) { m_webViewUrl = url; }
    void setGoogleLoginUrl(const QString &url) { m_googleLoginUrl = url; }
    void setStyleRules(Json hideSelectors, Json styleRules);

    // ---- misbehaviour ----
    void misbehave(const QString &path, Misbehaviour misbehaviour);
    void behave(const QString &path);
    void behaveEverywhere();

    // ---- what arrived ----
    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    std::optional<Request> lastRequestTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestArrived(const QString &path);

private:
    struct Answer {
        int status = 200;
        QByteArray body{};
        QByteArray contentType = "application/json";
    };

    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    Answer answer(const Request &request);
    static Answer json(const Json &body, int status = 200);
    static void respond(QHttpServerResponder &responder, const Answer &answer);

    Answer sendOtp(const Request &request);
    Answer loginWithOtp(const Request &request);
    Answer login(const Request &request);
    Answer checkSession(const Request &request);
    Answer homeScreen(const Request &request);
    Answer profile(const Request &request);
    Answer updateProfile(const Request &request);
    Answer deleteAccount(const Request &request);
    Answer logout(const Request &request);
    Answer addressSetting(const Request &request, const QString &url, const char *source, bool needsToken);
    Answer styleRules(const Request &request);
    Answer notificationList(const Request &request);
    Answer markRead(const Request &request, std::optional<qint64> id);
    Answer photo(const Request &request);

    User *signedInUser(const Request &request);
    Json userJson(const User &user) const;
    static Answer unauthenticated();

    QHttpServer m_server;
    quint16 m_port = 0;
    QMap<qint64, User> m_users;
    QHash<QString, qint64> m_tokens;
    QList<Notification> m_notifications;
    QHash<QString, Misbehaviour> m_misbehaviours;
    QList<Request> m_requests;
    QString m_otpCode = QStringLiteral("123456");
    bool m_registrationOpen = true;
    QString m_webViewUrl = QStringLiteral("https://gemini.google.com/app");
    QString m_googleLoginUrl = QStringLiteral("https://accounts.google.com/ServiceLogin");
    Json m_hideSelectors = Json::array();
    Json m_styleRules = Json::array();
    qint64 m_nextUserId = 1;
    qint64 m_nextNotificationId = 1;
    quint64 m_nextToken = 1;
};

} // namespace tamsu::test
