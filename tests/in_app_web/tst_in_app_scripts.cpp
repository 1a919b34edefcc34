// The in-app browser's page scripts in the real engine, on a bare web view with the screen's
// settings and handlers that record what the page hands over: download batches, image blobs,
// the NativeDownloadChannel object, the blob resolver and the hiding pass.
#include "platform/web/web_engine_layer.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"
#include "screens/in_app_browser/in_app_page_scripts.h"
#include "screens/in_app_browser/in_app_webview_state.h"
#include "support/page_server.h"
#include "support/task_capture.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tamsu;
using namespace tamsu::test;
using PageJson = nlohmann::json;

namespace {

constexpr int kTimeout = 60000;

const QByteArray kPage = R"(<!DOCTYPE html><html><head><title>Scripts</title></head><body>
<a id="link" download="x.txt" href="data:text/plain;base64,bGluaw==">save</a>
<a id="plain" href="#clicked">plain</a>
</body></html>)";

} // namespace

class TestInAppScripts : public QObject {
    Q_OBJECT
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    static void initMain() { deferWebGraphics(); }

private:
    QTemporaryDir m_temp;
    PageServer m_server;
    std::unique_ptr<QWidget> m_view;
    WebViewController *m_page = nullptr;
    // Each call's argument list, per handler.
    QHash<QString, QList<PageJson>> m_calls;

    PageJson evaluate(const QString &source)
    {
        auto result = captureResult(m_page->evaluateJavascript(source));
        if (!QTest::qWaitFor([&] { return result->has_value(); }, kTimeout))
            return "timed out";
        return (*result)->ok ? (*result)->value : PageJson((*result)->error.toStdString());
    }

    QString js(const QString &expression) { return text(evaluate(expression)); }
    static QString text(const PageJson &value) { return QString::fromStdString(value.dump()); }

    bool pageSays(const QString &expression, const PageJson &expected)
    {
        return QTest::qWaitFor([&] { return evaluate(expression) == expected; }, kTimeout);
    }

    // The addresses that reached "downloadMultipleHandler", over all calls.
    QStringList downloads() const
    {
        QStringList addresses;
        for (const PageJson &arguments : m_calls.value(QStringLiteral("downloadMultipleHandler")))
            for (const PageJson &address : arguments.at(0))
                addresses << QString::fromStdString(address.get<std::string>());
        return addresses;
    }

    bool runMainScript()
    {
        const PageJson result = evaluate(InAppPageScripts::mainScript(
            InAppPageScripts::defaultHideSelectors(), InAppPageScripts::defaultStyleRules()));
        return result == true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TAMSU_DATA_DIR", m_temp.filePath(QStringLiteral("data")).toUtf8());
        WebProfile::setStoragePath(m_temp.filePath(QStringLiteral("profile")));
        QVERIFY2(m_server.start(), "the page server needs the openssl tool");
        m_server.configureWebEngine({});
        m_server.setPage(QStringLiteral("/page"), kPage);
    }

    void init()
    {
        m_calls.clear();
        WebViewOptions options;
        options.settings = InAppWebViewState::webViewSettings();
        options.userScripts = InAppWebViewState::userScripts();
        options.initialUrl = m_server.httpUrl(QStringLiteral("/page"));
        bool loaded = false;
        WebViewCallbacks callbacks;
        callbacks.onCreated = [this](WebViewController *controller) {
            for (const QString &name :
                 {QStringLiteral("downloadMultipleHandler"), QStringLiteral("NativeDownloadChannel"),
                  QStringLiteral("shareMultipleHandler")}) {
                controller->addJavaScriptHandler(name, [this, name](const PageJson &arguments) {
                    m_calls[name] << arguments;
                    return PageJson();
                });
            }
        };
        callbacks.onLoadStop = [&loaded](const QUrl &) { loaded = true; };
        m_view.reset(webEngineLayer().createWebView(std::move(options), std::move(callbacks), nullptr));
        m_view->resize(800, 600);
        m_view->show();
        m_page = webEngineLayer().controllerOf(m_view.get());
        QTRY_VERIFY_WITH_TIMEOUT(loaded, kTimeout);
        QVERIFY(runMainScript());
    }

    void cleanup()
    {
        m_view.reset();
        m_page = nullptr;
    }

    // Downloads queued less than 2 s apart go over in one call, further apart in two.
    void downloadsAreBatched_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("calls");
        QTest::newRow("1.5 s apart") << 1500 << 1;
        QTest::newRow("2.5 s apart") << 2500 << 2;
    }

    void downloadsAreBatched()
    {
        QFETCH(int, gap);
        QFETCH(int, calls);
        evaluate(
            QStringLiteral("function save(text) { var a = document.createElement('A'); a.download = 'f.txt';"
                           " a.href = 'data:text/plain;base64,' + btoa(text); a.click(); }"
                           "save('one'); setTimeout(function () { save('two'); }, %1); true")
                .arg(gap));
        QTRY_COMPARE_WITH_TIMEOUT(downloads().size(), 2, kTimeout);
        QCOMPARE(m_calls.value(QStringLiteral("downloadMultipleHandler")).size(), calls);
        QCOMPARE(downloads(), (QStringList{QStringLiteral("data:text/plain;base64,b25l"),
                                           QStringLiteral("data:text/plain;base64,dHdv")}));
    }

    // A link in the document with a download attribute and a data address is queued rather
    // than followed; other links and other addresses are left to the page.
    void documentLinksAreQueued()
    {
        QTest::mouseClick(m_view->focusProxy() ? m_view->focusProxy() : m_view.get(), Qt::LeftButton);
        evaluate(QStringLiteral(
            "document.getElementById('link').click(); document.getElementById('plain').click(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(downloads(), QStringList{QStringLiteral("data:text/plain;base64,bGluaw==")},
                                  kTimeout);
        QCOMPARE(js(QStringLiteral("location.hash")), text("#clicked"));
    }

    // An image blob gets its id before the page makes an address for it, and its data follows;
    // a download of its address hands over the data address. A blob of another type is
    // fetched inside the page.
    void blobs()
    {
        evaluate(QStringLiteral(
            "window.image = new Blob([new Uint8Array([137, 80, 78, 71])], {type: 'image/png'});"
            "window.imageUrl = URL.createObjectURL(window.image);"
            "window.text = new Blob(['plain words'], {type: 'text/plain'});"
            "window.textUrl = URL.createObjectURL(window.text); true"));
        QCOMPARE(js(QStringLiteral("window.__tamsuBlobUrlMap[window.imageUrl] === window.image.__tamsuId"
                                   " && /^blob_\\d+_[0-9a-z]{1,9}$/.test(window.image.__tamsuId)")),
                 text(true));
        QCOMPARE(js(QStringLiteral("window.image instanceof Blob && window.text.__tamsuId === undefined")),
                 text(true));
        QVERIFY(pageSays(QStringLiteral("window.__tamsuBlobData[window.image.__tamsuId]"),
                         "data:image/png;base64,iVBORw=="));

        evaluate(QStringLiteral("[window.imageUrl, window.textUrl].forEach(function (url) {"
                                " var a = document.createElement('a'); a.setAttribute('download', ''); "
                                "a.href = url; a.click(); });"
                                " true"));
        QTRY_COMPARE_WITH_TIMEOUT(downloads().size(), 2, kTimeout);
        QVERIFY(downloads().contains(QStringLiteral("data:image/png;base64,iVBORw==")));
        QVERIFY(downloads().contains(QStringLiteral("data:text/plain;base64,cGxhaW4gd29yZHM=")));
    }

    void blobResolver()
    {
        evaluate(QStringLiteral(
            "window.textUrl = URL.createObjectURL(new Blob(['abc'], {type: 'text/plain'})); true"));
        const QString url =
            QString::fromStdString(evaluate(QStringLiteral("window.textUrl")).get<std::string>());
        evaluate(InAppPageScripts::blobResolverScript(url));
        QVERIFY(pageSays(QStringLiteral("window.__tamsuResolvedData"), "data:text/plain;base64,YWJj"));

        evaluate(
            QStringLiteral("window.__tamsuResolvedData = null; URL.revokeObjectURL(window.textUrl); true"));
        evaluate(InAppPageScripts::blobResolverScript(url));
        QVERIFY(pageSays(QStringLiteral("window.__tamsuResolvedData"), "error"));
        // An address that is not one at all, quotes included, is only an error in the page.
        evaluate(InAppPageScripts::blobResolverScript(QStringLiteral("blob:'); window.pwned = 1; ('")));
        QVERIFY(pageSays(QStringLiteral("window.__tamsuResolvedData"), "error"));
        QCOMPARE(js(QStringLiteral("typeof window.pwned")), text("undefined"));
    }

    void nativeDownloadChannel()
    {
        evaluate(QStringLiteral(
            "NativeDownloadChannel.postMessage('{\"base64\": \"AAAA\", \"filename\": \"a.png\"}'); true"));
        QTRY_COMPARE_WITH_TIMEOUT(m_calls.value(QStringLiteral("NativeDownloadChannel")).size(), 1, kTimeout);
        QCOMPARE(text(m_calls.value(QStringLiteral("NativeDownloadChannel")).first()),
                 text(PageJson::array({"{\"base64\": \"AAAA\", \"filename\": \"a.png\"}"})));
    }

    // Elements that the page adds later are hidden too; a second run in the same page adds
    // no second style element and keeps the hooks it set up.
    void hidingFollowsThePage()
    {
        evaluate(
            QStringLiteral("window.firstShare = navigator.share;"
                           "var f = document.createElement('div'); f.className = 'footer'; f.id = 'late';"
                           "document.body.appendChild(f); true"));
        QVERIFY(pageSays(QStringLiteral("document.getElementById('late').classList.contains('tamsu-hidden')"),
                         true));
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.getElementById('late')).display")),
                 text("none"));
        QVERIFY(runMainScript());
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('#tamsu-hide-styles').length + ' ' +"
                                   " (navigator.share === window.firstShare)")),
                 text("1 true"));
    }

    // A share whose files cannot be read fails in the page with "Failed to process files".
    void unreadableFilesFailTheShare()
    {
        evaluate(QStringLiteral(
            "window.outcome = 'pending'; var broken = {name: 'x'};"
            "navigator.share({files: [broken]}).then(function () { window.outcome = 'shared'; },"
            " function (e) { window.outcome = e.message; }); true"));
        QVERIFY(pageSays(QStringLiteral("window.outcome"), "Failed to process files"));
        QVERIFY(m_calls.value(QStringLiteral("shareMultipleHandler")).isEmpty());
    }
};

QTEST_MAIN(TestInAppScripts)
#include "tst_in_app_scripts.moc"
