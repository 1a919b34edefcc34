// The account-deletion screen's call against any backend reply (the fake backend on 127.0.0.1
// answers with the input): the first byte picks the status, the rest is the body. An accepted
// reply ends signed out with the reply's message (or the screen's own); any other reply keeps
// the session and shows an error in the client's own words. The word goes out in upper case.
#include "fuzz_support.h"
#include "screens/account_deletion/delete_account_controller.h"
#include "support/api_fixture.h"

using namespace tamsu;
using namespace tamsu::test;

namespace {

const QString kPath = QStringLiteral("/auth/delete-account");

bool inClientWords(const std::optional<QString> &message, const QByteArray &body)
{
    return message && !message->isEmpty() && !fuzz::showsLibraryText(*message, body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::ensureQuietApplication();
    static const int kStatuses[] = {200, 200, 400, 422, 500};
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    const bool accepted = fuzz::replyAccepted(status, body);

    ApiFixture fixture;
    fuzz::answerWith(fixture, kPath, body, status);
    const QString token = fixture.token;
    DeleteAccountController controller;
    QStringList deleted;
    QObject::connect(&controller, &DeleteAccountController::deleted,
                     [&deleted](const QString &message) { deleted << message; });
    controller.deleteAccount(QStringLiteral("delete"));
    fuzz::require(fuzz::waitUntil([&] { return !deleted.isEmpty() || !controller.isDeleting(); }),
                  "the deletion ends");

    const QList<FakeBackend::Request> sent = fixture.backend.requestsTo(kPath);
    fuzz::require(sent.size() == 1 && sent.front().body.contains("\"DELETE\""), "one request with the word");
    const std::optional<QString> kept = QCoro::waitFor(ApiService::getToken());
    if (accepted) {
        const Json reply = *fuzz::replyJson(body);
        const auto message = reply.find("message");
        const QString text =
            message == reply.end() || message->is_null() ? QString() : json::textForm(*message);
        const QString expected = text.isEmpty() ? QStringLiteral("Account deleted successfully") : text;
        fuzz::require(deleted == QStringList{expected}, "an accepted deletion says the reply's message once");
        fuzz::require(!controller.errorMessage(), "an accepted deletion shows no error");
        fuzz::require(!kept, "an accepted deletion signs out");
    } else {
        fuzz::require(deleted.isEmpty(), "a refused deletion stays on the screen");
        fuzz::require(inClientWords(controller.errorMessage(), body), "a refused deletion shows an error");
        fuzz::require(kept == token, "a refused deletion keeps the session");
    }
    return 0;
}
