/*
 * Tests that StudioScripts::load() reads its four script assets and replaces each nonce
 * placeholder in host_keys.js with a fresh 32-character hex nonce. It also checks that every load
 * draws a new nonce, and that forMainView() and forPanel() build their ordered user-script lists
 * from those assets. A load from a folder that lacks one asset must fail, and its error must name
 * that file. Each load() task is driven to its end by run().
 */
#include "studio/web/studio_scripts.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using tamsu::StudioScripts;

namespace {

// Runs a task that completes without the event loop's help and hands back its result
// or the text of what it threw.
template <typename T> std::pair<std::optional<T>, QString> run(QCoro::Task<T> task)
{
    // The slot is shared with the coroutine, so the result can be written there whether the task
    // returns or throws.
    auto result = std::make_shared<std::pair<std::optional<T>, QString>>();
    [](QCoro::Task<T> running,
       std::shared_ptr<std::pair<std::optional<T>, QString>> target) -> QCoro::Task<void> {
        try {
            target->first = co_await std::move(running);
        } catch (const std::exception &e) {
            target->second = QString::fromUtf8(e.what());
        }
    }(std::move(task), result);
    // If the task has not finished by now, both parts stay empty, and callers read that as a
    // failed load.
    return *result;
}

} // namespace

class TestStudioScripts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsTheFourAssetsWithANonce()
    {
        const auto [scripts, error] = run(StudioScripts::load());
        QVERIFY2(scripts, qPrintable(error));
        QVERIFY(scripts->appFrame().contains(QStringLiteral("tamsu-ready")));
        QVERIFY(!scripts->hideGemini().isEmpty());
        QVERIFY(!scripts->noAutoplay().isEmpty());
        // The nonce must be exactly 32 lowercase hex digits, so an empty nonce or one in upper
        // case fails here.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(scripts->nonce()).hasMatch());
        QVERIFY(!scripts->hostKeys().contains(QLatin1String(StudioScripts::kNoncePlaceholder)));
        QVERIFY(scripts->hostKeys().contains(scripts->nonce()));

        QFile original(QStringLiteral(":/assets/studio/host_keys.js"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QString raw = QString::fromUtf8(original.readAll());
        QVERIFY(raw.count(QLatin1String(StudioScripts::kNoncePlaceholder)) >= 1);
        // Replacing the placeholder in the raw asset must give exactly hostKeys(), which proves
        // the substitution changes nothing else in the file.
        QCOMPARE(QString(raw).replace(QLatin1String(StudioScripts::kNoncePlaceholder), scripts->nonce()),
                 scripts->hostKeys());
    }

    void everyLoadDrawsItsOwnNonce()
    {
        const auto first = run(StudioScripts::load()).first;
        const auto second = run(StudioScripts::load()).first;
        QVERIFY(first && second);
        // Two loads in a row must not share a nonce.
        QVERIFY(first->nonce() != second->nonce());
        QVERIFY(first->hostKeys() != second->hostKeys());
    }

    void userScriptLists()
    {
        const auto scripts = run(StudioScripts::load()).first;
        QVERIFY(scripts);
        const tamsu::UserScripts main = scripts->forMainView();
        // The order is fixed: hide_gemini runs first and only in the main frame, while the other
        // two scripts run in every frame.
        QCOMPARE(main.size(), 3);
        QCOMPARE(main[0].source, scripts->hideGemini());
        QVERIFY(main[0].mainFrameOnly);
        QCOMPARE(main[1].source, scripts->appFrame());
        QVERIFY(!main[1].mainFrameOnly);
        QCOMPARE(main[2].source, scripts->hostKeys());
        QVERIFY(!main[2].mainFrameOnly);

        const tamsu::UserScripts panel = scripts->forPanel();
        QCOMPARE(panel.size(), 2);
        QCOMPARE(panel[0].source, scripts->noAutoplay());
        QCOMPARE(panel[1].source, scripts->hostKeys());
        QVERIFY(!panel[0].mainFrameOnly && !panel[1].mainFrameOnly);
    }

    void aMissingAssetFailsTheLoad()
    {
        QTemporaryDir folder;
        // no_autoplay.js is left out on purpose, so that asset alone is missing.
        for (const char *name : {"hide_gemini.js", "app_frame.js", "host_keys.js"}) {
            QFile file(folder.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("// x");
        }
        const auto [scripts, error] = run(StudioScripts::load(folder.path()));
        QVERIFY(!scripts);
        QVERIFY(error.contains(QStringLiteral("no_autoplay.js")));
    }
};

QTEST_GUILESS_MAIN(TestStudioScripts)
#include "tst_studio_scripts.moc"
