#pragma once

#include "debug_capture.h"
#include "fake_backend.h"
#include "memory_stores.h"
#include "services/api_service.h"
#include "services/http_api_client.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tamsu::test {

// A signed-in client against a fresh fake backend, with memory stores. It keeps the program's
// own time-outs unless a test of time-outs asks for short ones (a local answer on a slow, for
// instance sanitizer, build can take longer than a short one).
struct ApiFixture {
    static constexpr std::chrono::milliseconds kShortTimeout{400};
    static constexpr ApiTimeouts kShortTimeouts{kShortTimeout, kShortTimeout, kShortTimeout};

    explicit ApiFixture(ApiTimeouts timeouts = {})
        : client(backend.origin(), timeouts)
    {
        ApiService::setInstance(&client);
        FakeBackend::User asha;
        asha.mobile = QStringLiteral("9876543210");
        asha.name = QStringLiteral("Asha Rao");
        asha.firstName = QStringLiteral("Asha");
        asha.lastName = QStringLiteral("Rao");
        asha.username = QStringLiteral("asha");
        asha.email = QStringLiteral("asha@example.in");
        asha.password = QStringLiteral("pa55word");
        userId = backend.addUser(asha);
    }
    ~ApiFixture() { ApiService::setInstance(nullptr); }

    // Stores a valid session token as a previous sign-in would have.
    QString signIn()
    {
        token = backend.issueToken(userId);
        QCoro::waitFor(stores.secure.write(QStringLiteral("auth_token"), token));
        return token;
    }

    ScopedMemoryStores stores;
    FakeBackend backend;
    HttpApiClient client;
    qint64 userId = 0;
    QString token;
};

} // namespace tamsu::test

// Compares two JSON values by their text (QCOMPARE cannot take nlohmann values directly).
#define QCOMPARE_JSON(actual, expected)                                                                      \
    QCOMPARE(QString::fromStdString(::tamsu::Json(actual).dump()),                                           \
             QString::fromStdString(::tamsu::Json(expected).dump()))
