// The studio shell over fixture pages served from 127.0.0.1: the studio page with the
// "Send to phone" pill, with the side panel open, with the wait layer, and behind the splash.
#include "studio/app/studio_shell.h"
#include "gallery_registry.h"
#include "studio/app/studio_controller.h"
#include "studio/surface/studio_surface.h"
#include "ui/page_stack.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace tamsu {

namespace {

const QString kGeminiPage = QStringLiteral("https://gemini.google.com/app");

// A dark page with a sidebar on the left, standing in for the studio page.
const QByteArray kStudioPage = R"(<!DOCTYPE html><html><head><title>Studio</title><style>
body { margin: 0; background: #131314; color: #e3e3e3; font: 15px sans-serif; display: flex; height: 100vh; }
nav { width: 256px; background: #1e1f20; padding: 24px 16px; box-sizing: border-box; }
nav p { margin: 0 0 14px; color: #c4c7c5; }
main { flex: 1; display: flex; flex-direction: column; justify-content: flex-end; align-items: center; padding: 32px; }
.box { width: 70%; height: 56px; border-radius: 28px; background: #1e1f20; color: #8e918f; padding: 18px 24px; box-sizing: border-box; }
</style></head><body><nav><p>New chat</p><p>Fashion catalogue shoot</p><p>Summer collection</p></nav>
<main><div class="box">Describe the picture you want</div></main></body></html>)";

// Another site, opened in the side panel.
const QByteArray kOtherSite = R"(<!DOCTYPE html><html><head><title>Fabric swatches - Example Mills</title>
<style>body { margin: 0; font: 15px sans-serif; color: #111827; } header { background: #1d4ed8; color: white; padding: 28px; font-size: 22px; }
article { padding: 28px; line-height: 1.6; }</style></head><body><header>Example Mills</header>
<article><h2>Fabric swatches</h2><p>Cotton, linen and silk in forty colours.</p></article></body></html>)";

// Answers every request with the studio page, or with the other site under "/site".
class FixtureServer : public QTcpServer {
public:
    explicit FixtureServer(QObject *parent)
        : QTcpServer(parent)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray body = request.startsWith("GET /site") ? kOtherSite : kStudioPage;
                    socket->write(
                        "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
};

enum class Extra { pill, panel, wait, splash };

// The studio keeps its web data in a folder of its own. The gallery gives it a fresh one for the
// run, which leaves the user's own studio data alone and does not depend on the platform naming
// an application support folder (the library's and the showcase's scenes put fake folders that
// name none in place).
void useTemporaryDataFolder()
{
    static QTemporaryDir s_data;
    qputenv("TAMSU_DATA_DIR", s_data.path().toUtf8());
}

// A studio on the fixture page; once the page has loaded, the controller is told that
// the main view shows the Gemini page (so the pill may show), and then `extra` is set up.
void buildStudio(GalleryScene &scene, Extra extra)
{
    scene.settle = std::chrono::milliseconds(4000);
    useTemporaryDataFolder();
    auto *page = new QWidget;
    auto *server = new FixtureServer(page);
    auto *surface = new StudioSurface(server->url(QStringLiteral("/")), true, {}, page);
    surface->setGeometry(QRect(QPoint(), scene.size));
    scene.stack->push(page);

    StudioController &controller = surface->controller();
    const QString home = server->url(QStringLiteral("/"));
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&controller, &StudioController::changed, surface,
                             [&controller, server, home, extra, once] {
                                 if (controller.mainCurrentUrl() != home || controller.splashVisible()) {
                                     return;
                                 }
                                 QObject::disconnect(*once);
                                 controller.onMainHistory(kGeminiPage);
                                 switch (extra) {
                                 case Extra::pill:
                                     break;
                                 case Extra::panel:
                                     controller.openPanel(server->url(QStringLiteral("/site")));
                                     break;
                                 case Extra::wait:
                                     controller.setPreparingSendToPhone(true);
                                     break;
                                 case Extra::splash:
                                     controller.showSplash();
                                     break;
                                 }
                             });
}

const GalleryRegistration
    pill(QStringLiteral("studio/shell-pill"),
         QStringLiteral("Studio shell: the studio page with the \"Send to phone\" pill"),
         [](GalleryScene &scene) { buildStudio(scene, Extra::pill); });
const GalleryRegistration panel(QStringLiteral("studio/shell-panel-open"),
                                QStringLiteral("Studio shell with the side panel open on another site"),
                                [](GalleryScene &scene) { buildStudio(scene, Extra::panel); });
const GalleryRegistration
    wait(QStringLiteral("studio/shell-wait"),
         QStringLiteral("Studio shell while \"Send to phone\" is prepared: the wait layer "
                        "takes every click and shows the wait cursor"),
         [](GalleryScene &scene) { buildStudio(scene, Extra::wait); });
const GalleryRegistration
    splash(QStringLiteral("studio/shell-splash"),
           QStringLiteral("Studio shell while the studio page reloads: the splash on top"),
           [](GalleryScene &scene) { buildStudio(scene, Extra::splash); });

} // namespace

} // namespace tamsu
