#include "platform/package_info.h"

#include "config/built_in_settings.h"

namespace tamsu {

namespace {

// The version and build number that the build stamped into the program.
class BuiltInPackageInfo : public PackageInfoSource {
public:
    QCoro::Task<PackageInfo> packageInfo() override
    {
        co_return PackageInfo{QString::fromUtf8(builtin::kAppVersion),
                              QString::fromUtf8(builtin::kBuildNumber)};
    }
};

PackageInfoSource *s_replacement = nullptr;

} // namespace

PackageInfoSource &PackageInfoSource::instance()
{
    if (s_replacement)
        return *s_replacement;
    static BuiltInPackageInfo s_builtIn;
    return s_builtIn;
}

void PackageInfoSource::setInstance(PackageInfoSource *source)
{
    s_replacement = source;
}

} // namespace tamsu
