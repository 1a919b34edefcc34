/*
 * Table-driven checks of how User and HomeScreenResponse read a server reply, and how
 * json::textForm prints any JSON value. Each data row holds the JSON as text, and the test parses
 * it. It then either expects JsonShapeError or reads fields from the result. The rows fix the
 * shape rules: the id must be a JSON integer, text fields must be strings or null, and mobile and
 * the timestamps are accepted with any type.
 */
#include "models/user.h"

#include <QTest>

using namespace tamsu;

namespace {
// Parses a raw literal; used by homeScreenResponseReadsTheUser.
Json parse(const char *text)
{
    return Json::parse(text);
}
} // namespace

class TestUserRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void userFromJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email"); // "<none>" when absent

        // Built as a Json value and dumped, so the row carries every field of a full user,
        // including a ten-digit mobile and an array for updated_at.
        QTest::newRow("full") << QString::fromStdString(Json{
                                     {"id", 7},
                                     {"name", "Asha"},
                                     {"email", "a@x.in"},
                                     {"mobile", 9876543210},
                                     {"first_name", "Asha"},
                                     {"last_name", nullptr},
                                     {"username", "asha"},
                                     {"profile_photo_url", nullptr},
                                     {"email_verified_at", "2024-01-01"},
                                     {"created_at", 5},
                                     {"updated_at", {1}}}.dump())
                              << true << "Asha"
                              << "a@x.in";
        QTest::newRow("only id") << R"({"id":1})" << true << ""
                                 << "<none>";
        QTest::newRow("null name and email") << R"({"id":1,"name":null,"email":null})" << true << ""
                                             << "<none>";
        QTest::newRow("mobile of any type") << R"({"id":1,"mobile":{"n":1}})" << true << ""
                                            << "<none>";
        QTest::newRow("created_at a number") << R"({"id":1,"created_at":12})" << true << ""
                                             << "<none>";
        QTest::newRow("id missing") << R"({"name":"A"})" << false << ""
                                    << "";
        QTest::newRow("id null") << R"({"id":null})" << false << ""
                                 << "";
        QTest::newRow("id text") << R"({"id":"7"})" << false << ""
                                 << "";
        // 7.0 and 7e0 have an integral value but are still rejected, so the check is on how the
        // number was written, not on its value.
        QTest::newRow("id with fraction") << R"({"id":7.0})" << false << ""
                                          << "";
        QTest::newRow("id with exponent") << R"({"id":7e0})" << false << ""
                                          << "";
        // Each row from here puts a number, bool, list or object into one text field, and each
        // must throw.
        QTest::newRow("name a number") << R"({"id":1,"name":5})" << false << ""
                                       << "";
        QTest::newRow("email a bool") << R"({"id":1,"email":false})" << false << ""
                                      << "";
        QTest::newRow("first_name a list") << R"({"id":1,"first_name":[]})" << false << ""
                                           << "";
        QTest::newRow("last_name a number") << R"({"id":1,"last_name":1})" << false << ""
                                            << "";
        QTest::newRow("username an object") << R"({"id":1,"username":{}})" << false << ""
                                            << "";
        QTest::newRow("photo a number") << R"({"id":1,"profile_photo_url":3})" << false << ""
                                        << "";
        QTest::newRow("verified_at a bool") << R"({"id":1,"email_verified_at":true})" << false << ""
                                            << "";
        // A top-level array is not a user at all.
        QTest::newRow("not an object") << R"([1])" << false << ""
                                       << "";
    }

    // Invalid rows stop once the throw is seen; name and email are fetched only for valid rows,
    // where they hold data.
    void userFromJson()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        const Json object = Json::parse(json.toStdString());
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(JsonShapeError, User::fromJson(object));
            return;
        }
        const User user = User::fromJson(object);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QCOMPARE(user.name(), name);
        QCOMPARE(user.email().value_or(QStringLiteral("<none>")), email);
    }

    // A reply needs a bool success, a string message, and a data object whose user is a valid
    // user. The value of success is not checked, so false still parses.
    void homeScreenResponse_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("complete") << R"({"success":true,"message":"ok","data":{"user":{"id":1,"name":"A"}}})"
                                  << true;
        QTest::newRow("success false is still a record")
            << R"({"success":false,"message":"x","data":{"user":{"id":1}}})" << true;
        QTest::newRow("no message") << R"({"success":true,"data":{"user":{"id":1}}})" << false;
        QTest::newRow("message null")
            << R"({"success":true,"message":null,"data":{"user":{"id":1}}})" << false;
        QTest::newRow("success text")
            << R"({"success":"true","message":"m","data":{"user":{"id":1}}})" << false;
        QTest::newRow("no data") << R"({"success":true,"message":"m"})" << false;
        QTest::newRow("data a list") << R"({"success":true,"message":"m","data":[]})" << false;
        QTest::newRow("user a text") << R"({"success":true,"message":"m","data":{"user":"A"}})" << false;
        QTest::newRow("user without id") << R"({"success":true,"message":"m","data":{"user":{}}})" << false;
        QTest::newRow("reply a list") << R"([])" << false;
    }

    void homeScreenResponse()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        const Json reply = Json::parse(json.toStdString());
        // No valid row gives the user an email, so this comparison reaches into data.user and
        // expects the email absent.
        if (valid)
            QCOMPARE(HomeScreenResponse::fromJson(reply).user().email(), std::nullopt);
        else
            QVERIFY_THROWS_EXCEPTION(JsonShapeError, HomeScreenResponse::fromJson(reply));
    }

    // Reads the nested user's fields through the response, which the table never does.
    void homeScreenResponseReadsTheUser()
    {
        const auto response = HomeScreenResponse::fromJson(parse(
            R"({"success":true,"message":"m","data":{"user":{"id":3,"name":"Ravi K","email":"r@k"}}})"));
        QCOMPARE(response.user().name(), QStringLiteral("Ravi K"));
        QCOMPARE(response.user().email(), QStringLiteral("r@k"));
    }

    // Strings print without quotes, numbers as written, null and bools as words. Records and lists
    // print in braces and brackets with ", " between items. Keys keep the order of the text, so
    // name comes before email even though email sorts first.
    void textForm_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << R"("Asha")"
                              << "Asha";
        // Ten digits, beyond a 32-bit int, still print whole.
        QTest::newRow("integer") << "9876543210"
                                 << "9876543210";
        QTest::newRow("fraction") << "1.5"
                                  << "1.5";
        QTest::newRow("null") << "null"
                              << "null";
        QTest::newRow("bool") << "true"
                              << "true";
        QTest::newRow("record") << R"({"name":"Asha","email":null})"
                                << "{name: Asha, email: null}";
        QTest::newRow("nested") << R"({"a":[1,"b",{"c":false}]})"
                                << "{a: [1, b, {c: false}]}";
    }

    void textForm()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(json::textForm(Json::parse(json.toStdString())), text);
    }
};

QTEST_GUILESS_MAIN(TestUserRecords)
#include "tst_user_records.moc"
