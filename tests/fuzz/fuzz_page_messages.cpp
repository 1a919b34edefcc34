// What the studio's pages send through the page bridge, handled by the studio controller over
// fake web views: the input is the bridge's argument list as the page writes it (JSON), then
// each of its lines is also sent as one message text, to the main view during an image
// collection and to the side panel. Nothing may crash, leak or recurse without bound.
#include "config/built_in_settings.h"
#include "fuzz_support.h"
#include "models/json_value.h"
#include "platform/debug_log.h"
#include "platform/url_opener.h"
#include "platform/window_control.h"
#include "studio/app/studio_controller.h"
#include "support/fake_clock.h"
#include "support/fake_folders.h"
#include "support/fake_web_view_controller.h"
#include "support/fake_window_control.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

class NoUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &) override { return true; }
};

const QString kHome = QString::fromUtf8(builtin::kGeminiOrigin) + QStringLiteral("/app");

nlohmann::json message(const QString &text)
{
    return nlohmann::json::array({text.toStdString()});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static QTemporaryDir root;
    static test::FakeFolders folders;
    static NoUrlOpener opener;
    static test::FakeWindowControl window;
    folders.downloadsFolder = root.filePath(QStringLiteral("Downloads"));
    UrlOpener::setInstance(&opener);
    WindowControl::setInstance(&window);
    setDebugSink([](const QString &) {});

    const QByteArray input = fuzz::bytes(data, size);
    {
        test::FakeClock clock;
        test::FakeWebViewController main;
        test::FakeWebViewController panel;
        StudioController controller(kHome, {}, clock);
        QCoro::waitFor(controller.start());
        controller.onMainCreated(&main);
        controller.onMainLoadStop(kHome);
        auto collection = controller.collectPageImages();

        // The bridge's own parse of the arguments, then the handler as the bridge calls it.
        if (const auto arguments = json::parseWithin<nlohmann::json>(input.toStdString(), json::kPageDepth);
            arguments && arguments->is_array())
            main.callHandler(QStringLiteral("tamsu"), *arguments);
        const QStringList lines = QString::fromUtf8(input).split(u'\n');
        for (const QString &line : lines)
            main.callHandler(QStringLiteral("tamsu"), message(line));

        controller.openPanel(QStringLiteral("https://example.com/"));
        controller.onPanelCreated(&panel);
        for (const QString &line : lines)
            panel.callHandler(QStringLiteral("tamsu"), message(line));

        clock.advance(2s);
        fuzz::drainEvents();
        QCoro::waitFor(std::move(collection));
    }
    fuzz::drainEvents();
    QDir(*folders.downloadsFolder).removeRecursively();
    return 0;
}
