/*
 * Reads the studio's settings. env trims the environment variable; if that is blank it uses the
 * build default of the same key, and if that is blank too, it answers nothing. The other accessors
 * build on env.
 */
#include "studio/config.h"

#include "config/built_in_settings.h"

#include <QHash>
#include <QtGlobal>

namespace tamsu {

namespace {

// Defaults fixed at build time, by key. Every one is empty in this build, so an unset
// variable stays unset.
const QHash<QString, QString> &buildDefaults()
{
    static const QHash<QString, QString> s_defaults{
        {QStringLiteral("TAMSU_DATA_DIR"), QString()},
        {QStringLiteral("TAMSU_DIAG"), QString()},
        {QStringLiteral("TAMSU_DIAG_SKIP_SIGNIN"), QString()},
        {QStringLiteral("TAMSU_RELAY"), QString()},
    };
    return s_defaults;
}

} // namespace

std::optional<QString> StudioConfig::env(const QString &name)
{
    // The variable name is converted to the local 8-bit encoding for the lookup.
    const QString value = qEnvironmentVariable(name.toLocal8Bit().constData()).trimmed();
    if (!value.isEmpty())
        return value;
    const QString fallback = buildDefaults().value(name).trimmed();
    if (!fallback.isEmpty())
        return fallback;
    return std::nullopt;
}

std::optional<QString> StudioConfig::diagDir()
{
    return env(QStringLiteral("TAMSU_DIAG"));
}

bool StudioConfig::diagSkipSignIn()
{
    return env(QStringLiteral("TAMSU_DIAG_SKIP_SIGNIN")).has_value();
}

QString StudioConfig::relayBase()
{
    QString base = env(QStringLiteral("TAMSU_RELAY")).value_or(QString::fromUtf8(builtin::kRelayBase));
    // Only one "/" is removed, so a base ending in "//" keeps one.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace tamsu
