#pragma once

// The studio end to end with the real web engine: the studio page is served over HTTPS on
// 127.0.0.1 under the Gemini host, with the page scripts injected for real, and the studio's
// layers (main view, sinks, panel, sign-in popups) on a page of the application's page stack.
#include "config/built_in_settings.h"
#include "platform/folders.h"
#include "platform/web/web_engine_layer.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"
#include "platform/window_control.h"
#include "studio/app/studio_controller.h"
#include "studio/web/auth_popup.h"
#include "studio/web/browser_panel.h"
#include "studio/web/main_webview.h"
#include "studio/web/popup_sinks.h"
#include "support/fake_window_control.h"
#include "support/page_server.h"
#include "support/task_capture.h"
#include "support/web_event_recorder.h"
#include "ui/page_stack.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tamsu::test {

// Generous: a busy two-core machine may take long to start the web engine.
constexpr int kTimeout = 60000;

inline const QString kGeminiHost = QUrl(QString::fromLatin1(builtin::kGeminiOrigin)).host();
inline const QString kOtherHost = QStringLiteral("www.example.org");

class TempFolders : public Folders {
public:
    std::optional<QString> downloads() const override { return downloadsDir; }
    std::optional<QString> documents() const override { return std::nullopt; }
    std::optional<QString> applicationSupport() const override { return std::nullopt; }
    std::optional<QString> temporary() const override { return std::nullopt; }
    std::optional<QString> pictures() const override { return std::nullopt; }
    QString downloadsDir;
};

// A file's bytes, or "(unreadable)".
inline QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

inline QByteArray pngOf(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The studio page: usable once its text area is there; a page of the app's own with a
// picture of its own and one it made.
inline QByteArray studioPage()
{
    return "<!DOCTYPE html><html><head><title>Studio</title></head><body>"
           "<div role='navigation' id='sidenav'>chats</div>"
           "<img id='served' src='/picture.png' width='100' height='100'>"
           "<img id='made' src='data:image/png;base64," +
           pngOf(80).toBase64() +
           "'>"
           "<img id='icon' src='/icon.png'>"
           "<script>setTimeout(function () {"
           "  var area = document.createElement('textarea'); document.body.appendChild(area);"
           "}, 200);</script>"
           "</body></html>";
}

// The studio's layers as far as these tests need them: the main view, the sinks and the
// panel on a page of the application's page stack, which also shows the sign-in popups.
class StudioHarness : public QWidget {
public:
    explicit StudioHarness(StudioController *controller)
        : m_controller(controller)
    {
        resize(1200, 800);
        m_stack = new PageStack(this);
        m_stack->setGeometry(rect());
        m_page = new QWidget;
        m_stack->push(m_page);
        QObject::connect(controller, &StudioController::changed, m_page, [this] { rebuild(); });
        controller->setPopupHandler(
            [this](const PopupRequest &request) { showAuthPopup(m_page, m_controller, request.action); });
        rebuild();
    }

    void rebuild()
    {
        if (m_controller->ready() && !m_main) {
            m_main = new MainWebView(m_controller, m_page);
            m_main->setGeometry(0, 0, 1200, 800);
            m_main->show();
            m_sinks = new PopupSinks(m_controller, m_page);
            m_sinks->setGeometry(0, 0, 1200, 800);
            m_sinks->show();
        }
        if (m_controller->panelCreated() && !m_panel) {
            m_panel = new BrowserPanel(m_controller, m_page);
            m_panel->setGeometry(256, 0, 1200 - 256, 800);
        }
        if (m_panel)
            m_panel->setVisible(m_controller->panelOpen());
    }

    StudioController *m_controller;
    PageStack *m_stack;
    QWidget *m_page;
    MainWebView *m_main = nullptr;
    PopupSinks *m_sinks = nullptr;
    BrowserPanel *m_panel = nullptr;
};

// What a test class of the studio in the real engine holds and does.
class StudioWebFixture {
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    static void initMain() { deferWebGraphics(); }

protected:
    QTemporaryDir m_temp;
    PageServer m_server;
    TempFolders m_folders;
    FakeWindowControl m_window;
    std::unique_ptr<StudioController> m_controller;
    std::unique_ptr<StudioHarness> m_harness;

    // Data, profile and Downloads in a temporary folder; the page server answers for the
    // Gemini host (with the studio page at /app), Google's accounts host and kOtherHost.
    bool initStudioWeb()
    {
        if (!m_temp.isValid())
            return false;
        qputenv("TAMSU_DATA_DIR", m_temp.filePath(QStringLiteral("data")).toUtf8());
        qunsetenv("TAMSU_DIAG");
        WebProfile::setStoragePath(m_temp.filePath(QStringLiteral("profile")));
        m_folders.downloadsDir = m_temp.filePath(QStringLiteral("Downloads"));
        Folders::setInstance(&m_folders);
        WindowControl::setInstance(&m_window);
        if (!m_server.start())
            return false;
        m_server.configureWebEngine(
            {kGeminiHost, QString::fromLatin1(builtin::kGoogleAccountsHost), kOtherHost});
        m_server.setPage(QStringLiteral("/app"), studioPage());
        m_server.setPage(QStringLiteral("/picture.png"), ServedPage{pngOf(100), "image/png", 200, {}});
        m_server.setPage(QStringLiteral("/icon.png"), ServedPage{pngOf(16), "image/png", 200, {}});
        return true;
    }

    // /file?NAME answers with a file called NAME; the studio's /export?NAME sends the browser
    // on to it over HTTPS at 127.0.0.1, as downloads from a storage host do. The
    // application's own download of it trusts the server.
    void serveFiles()
    {
        m_server.trustForQtNetwork();
        m_server.setHandler(QStringLiteral("/file"), [](const ServedRequest &request) {
            const QByteArray name = request.url.query().toUtf8();
            return ServedPage{"bytes of " + name,
                              "application/octet-stream",
                              200,
                              {{"content-disposition", "attachment; filename=\"" + name + "\""}}};
        });
        m_server.setHandler(QStringLiteral("/export"), [this](const ServedRequest &request) {
            const QUrl file = m_server.httpsUrl(QStringLiteral("/file?") + request.url.query());
            return ServedPage{{}, "text/plain", 302, {{"location", file.toEncoded()}}};
        });
    }

    void endStudio()
    {
        m_harness.reset();
        if (m_controller)
            m_controller->dispose();
        m_controller.reset();
    }

    void releaseStudioWeb()
    {
        Folders::setInstance(nullptr);
        WindowControl::setInstance(nullptr);
    }

    QUrl studioUrl() const
    {
        return QUrl(QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/app"));
    }

    ScriptResult evaluate(WebViewController *controller, const QString &source)
    {
        auto result = captureResult(controller->evaluateJavascript(source));
        if (!waitUntil([&] { return result->has_value(); }, kTimeout))
            return ScriptResult{false, nullptr, QStringLiteral("timed out")};
        return **result;
    }

    // A studio whose page has reported ready.
    bool startStudio()
    {
        m_controller = std::make_unique<StudioController>(studioUrl().toString(), nullptr);
        m_harness = std::make_unique<StudioHarness>(m_controller.get());
        m_harness->show();
        auto started = captureDone(m_controller->start());
        if (!waitUntil([&] { return *started; }, kTimeout))
            return false;
        return waitUntil([&] { return !m_controller->splashVisible(); }, kTimeout);
    }

    static QWidget *inputOf(QWidget *view) { return view->focusProxy() ? view->focusProxy() : view; }

    // Puts a link to `href` over the whole page and clicks it as the user would; `onClick`
    // runs in the link's click handler. False when the page never took the click.
    bool clickLink(QWidget *view, WebViewController *page, const QString &href, const QString &onClick = {})
    {
        const QString script =
            QStringLiteral(
                "var a = document.createElement('a'); a.href = '%1';"
                "a.style = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:2147483647';"
                "a.onclick = function () { window.clicked = true; %2 };"
                "document.body.appendChild(a); true")
                .arg(href, onClick);
        if (!evaluate(page, script).ok)
            return false;
        // The page takes clicks once it has drawn the link.
        return waitUntil(
            [&] {
                QTest::mouseClick(inputOf(view), Qt::LeftButton, {}, view->rect().center());
                QTest::qWait(100);
                return evaluate(page, QStringLiteral("window.clicked === true")).value == true;
            },
            kTimeout);
    }
};

} // namespace tamsu::test
