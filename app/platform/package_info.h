#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tamsu {

struct PackageInfo {
    QString version;
    QString buildNumber;
};

// The application's version and build number as the platform reports them.
class PackageInfoSource {
public:
    virtual ~PackageInfoSource() = default;
    virtual QCoro::Task<PackageInfo> packageInfo() = 0;

    // The process-wide instance (the built-in values unless a test replaced it).
    static PackageInfoSource &instance();
    static void setInstance(PackageInfoSource *source); // null restores the default; not owned
};

} // namespace tamsu
