/*
 * Checks that PackageInfoSource::instance() reports the build's version and a non-empty build
 * number, and that a source given to setInstance answers instead until setInstance(nullptr) brings
 * back the build's own. Each coroutine result is captured and then polled with QTRY_VERIFY until a
 * value arrives.
 */
#include "platform/package_info.h"

#include "support/task_capture.h"

#include <QTest>

using namespace tamsu;

namespace {

// Answers every request at once with version 9.9 and build number 77, so a test can tell its
// answer apart from the build's.
class FixedPackageInfo : public PackageInfoSource {
public:
    QCoro::Task<PackageInfo> packageInfo() override
    {
        co_return PackageInfo{QStringLiteral("9.9"), QStringLiteral("77")};
    }
};

} // namespace

class TestPackageInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsTheBuildsVersionAndNumber()
    {
        auto info = test::captureResult(PackageInfoSource::instance().packageInfo());
        QTRY_VERIFY(info->has_value());
        QCOMPARE((**info).version, QStringLiteral("1.0.10"));
        QVERIFY(!(**info).buildNumber.isEmpty());
    }

    void aReplacementAnswersUntilRemoved()
    {
        FixedPackageInfo fixed;
        PackageInfoSource::setInstance(&fixed);
        auto info = test::captureResult(PackageInfoSource::instance().packageInfo());
        // Removed before the result is read: packageInfo() was already called on the replacement,
        // so its result still carries 77, while the next call reaches the build's source again.
        PackageInfoSource::setInstance(nullptr);
        QTRY_VERIFY(info->has_value());
        QCOMPARE((**info).buildNumber, QStringLiteral("77"));
        auto restored = test::captureResult(PackageInfoSource::instance().packageInfo());
        QTRY_VERIFY(restored->has_value());
        QCOMPARE((**restored).version, QStringLiteral("1.0.10"));
    }
};

QTEST_GUILESS_MAIN(TestPackageInfo)
#include "tst_package_info.moc"
