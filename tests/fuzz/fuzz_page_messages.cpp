// What the studio's pages send through the page bridge, handled by the studio controller over
// fake web views: the input is the bridge's argument list as the page writes it (JSON), then
// each of its lines is also sent as one message text, to the main view during an image
// collection and to the side panel, and the whole input once more as a message in slices
// (their length taken from the first byte), which the controller joins and reads on a
// worker. Lines may be slices of their own. Nothing may crash, leak or recurse without bound.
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
#include <QThreadPool>

#include <algorithm>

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
        const QString text = QString::fromUtf8(input);
        const QStringList lines = text.split(u'\n');
        for (const QString &line : lines)
            main.callHandler(QStringLiteral("tamsu"), message(line));
        const qsizetype sliceChars = 1 + (input.isEmpty() ? 0 : uchar(input.front()) % 64);
        const qsizetype count = std::max<qsizetype>(1, (text.size() + sliceChars - 1) / sliceChars);
        for (qsizetype i = 0; i < count; ++i)
            main.callHandler(QStringLiteral("tamsu"),
                             message(QStringLiteral("tamsu-part:whole:%1:%2:").arg(i).arg(count) +
                                     text.mid(i * sliceChars, sliceChars)));

        controller.openPanel(QStringLiteral("https://example.com/"));
        controller.onPanelCreated(&panel);
        for (const QString &line : lines)
            panel.callHandler(QStringLiteral("tamsu"), message(line));

        QThreadPool::globalInstance()->waitForDone();
        fuzz::drainEvents();
        clock.advance(2s);
        fuzz::drainEvents();
        QCoro::waitFor(std::move(collection));
    }
    fuzz::drainEvents();
    QDir(*folders.downloadsFolder).removeRecursively();
    return 0;
}
