/*
 * Loads a fixture page from a local HTTP server into a real web engine page, runs the probe
 * script, and checks the JSON text it returns. The test checks key order, the URL, the tail of the
 * body class, the trimmed body text, capped lists of sign-in links and buttons, and iframe
 * sources. The page is probed twice. The second run comes after removing the external account
 * links, so the link rules based on text and address can be seen once those no longer fill the
 * list.
 */
#include "studio/app/diagnostics.h"

#include <QApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <nlohmann/json.hpp>

using namespace tamsu;

namespace {

// Sizes are chosen against the probe's limits. The body class is 50 'c' then 200 'd', and the
// expected tail is the 200 'd'. The text is 100 "word " (500 characters), expected cut to 400.
// There are 25 account links, expected capped at 20. The 30-fold "Sign" button (120 characters) is
// expected cut to 80. The whitespace-laden link and button, the href-only match, the link without
// an address and the iframe without a src each exercise one rule.
QByteArray fixturePage()
{
    QByteArray html = "<!doctype html><html><head><title>probe</title></head><body class=\"";
    html += QByteArray("c").repeated(50) + QByteArray("d").repeated(200);
    html += "\"><p>" + QByteArray("word ").repeated(100) + "</p>";
    for (int i = 0; i < 25; ++i)
        html += "<a href=\"https://accounts.google.com/o/" + QByteArray::number(i) + "\">Account " +
                QByteArray::number(i) + "</a>";
    html += "<a href=\"/elsewhere\">\n   Sign   In\n  here </a>"
            "<a href=\"/SignIn?next=1\">Go</a>"
            "<a href=\"/about\">About us</a>"
            "<a>no address</a>"
            "<button>  Continue\n with   Google </button>"
            "<button>Cancel</button>"
            "<button>" +
            QByteArray("Sign").repeated(30) +
            "</button>"
            "<iframe src=\"/frame\"></iframe><iframe></iframe>"
            "</body></html>";
    return html;
}

} // namespace

class TestDiagnosticsProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void probeSumsUpThePage()
    {
        QHttpServer server;
        // Port 0 lets the system choose a free port; listen returns 0 on failure.
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        server.route("/studio", [] { return QHttpServerResponse("text/html", fixturePage()); });
        server.route("/frame", [] { return QHttpServerResponse("text/html", QByteArray("<p>frame</p>")); });
        // Relative hrefs and the iframe src are resolved against this origin, so the expected
        // addresses are built from it.
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);

        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(origin + "/studio"));
        // Generous timeouts, because starting the web engine can be slow.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 60000);
        QVERIFY(loaded.first().first().toBool());

        QVariant result;
        bool done = false;
        page.runJavaScript(StudioDiagnostics::probeScript(), [&](const QVariant &value) {
            result = value;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // The probe must hand back one string of JSON indented by two spaces, not a structured
        // value; the prefix check also fixes "url" as the first key.
        QCOMPARE(result.typeId(), QMetaType::QString);
        const QString text = result.toString();
        QVERIFY2(text.startsWith("{\n  \"url\": "), qPrintable(text.left(40)));

        // ordered_json keeps keys in text order, so the order the probe emits them can be
        // compared.
        const auto probe = nlohmann::ordered_json::parse(text.toStdString());
        std::vector<std::string> keys;
        for (const auto &item : probe.items())
            keys.push_back(item.key());
        QCOMPARE(keys, (std::vector<std::string>{"url", "bodyClassTail", "text", "signInLinks",
                                                 "signInButtons", "iframes"}));
        QCOMPARE(QString::fromStdString(probe["url"]), origin + "/studio");
        QCOMPARE(QString::fromStdString(probe["bodyClassTail"]), QString("d").repeated(200));
        const QString bodyText = QString::fromStdString(probe["text"]);
        QCOMPARE(bodyText.size(), 400);
        QVERIFY(bodyText.startsWith("word word "));

        QStringList links;
        for (const auto &link : probe["signInLinks"])
            links << QString::fromStdString(link);
        // Only the first 20 of the 25 account links are kept, in document order.
        QCOMPARE(links.size(), 20);
        QCOMPARE(links.first(), "Account 0 -> https://accounts.google.com/o/0");
        QCOMPARE(links.last(), "Account 19 -> https://accounts.google.com/o/19");

        // Past the first twenty: the text and address matches, cleaned up.
        page.runJavaScript(QStringLiteral("document.querySelectorAll('a[href^=\"https://accounts\"]')"
                                          ".forEach(a => a.remove())"));
        // Reset before the second run so the wait below cannot pass on the first run's result.
        done = false;
        page.runJavaScript(StudioDiagnostics::probeScript(), [&](const QVariant &value) {
            result = value;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        const auto second = nlohmann::ordered_json::parse(result.toString().toStdString());
        links.clear();
        for (const auto &link : second["signInLinks"])
            links << QString::fromStdString(link);
        // Link text has its whitespace collapsed and trimmed, and addresses are made absolute.
        // "Sign In here" matches by its text and "Go" by "SignIn" in its address. "About us" and
        // the link without an address are left out.
        QCOMPARE(links, (QStringList{"Sign In here -> " + origin + "/elsewhere",
                                     "Go -> " + origin + "/SignIn?next=1"}));

        QStringList buttons;
        for (const auto &button : second["signInButtons"])
            buttons << QString::fromStdString(button);
        // "Cancel" is left out. The multi-line label is collapsed, and the 120-character label
        // keeps its first 80 characters.
        QCOMPARE(buttons, (QStringList{"Continue with Google", QString("Sign").repeated(20)}));

        QStringList frames;
        for (const auto &frame : second["iframes"])
            frames << QString::fromStdString(frame);
        // The src is resolved to an absolute address, and an iframe without one is listed as "(no
        // src)".
        QCOMPARE(frames, (QStringList{origin + "/frame", "(no src)"}));
    }
};

// The OpenGL-sharing attribute has to be set before the application object exists for the web
// engine. A full QApplication is used instead of the GUI-less test main because the page needs it.
int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDiagnosticsProbe test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diagnostics_probe.moc"
