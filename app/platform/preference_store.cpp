/*
 * Keeps preferences in a JSON file read and written by QSettings through a custom registered
 * format, and each setter syncs to disk at once. Getters give nothing when a key is missing or
 * holds another type. PreferenceStore::instance returns a test replacement or a default store at
 * the app config location, created on first use.
 */
#include "platform/settings_preference_store.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <memory>

namespace tamsu {

namespace {

bool readJsonSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    // An empty or blank file reads as no settings rather than a failure, so a new file loads.
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Malformed JSON, or a top level that is not an object, makes the read fail.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    map = document.object().toVariantMap();
    return true;
}

bool writeJsonSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QSettings::Format jsonFormat()
{
    // The format is registered once, on first use, and shared by every store.
    static const QSettings::Format s_format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings);
    return s_format;
}

PreferenceStore *&replacement()
{
    static PreferenceStore *s_replacement = nullptr;
    return s_replacement;
}

} // namespace

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath)
    : m_settings(filePath, jsonFormat())
{
}

QString SettingsPreferenceStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferences.json"));
}

std::optional<QString> SettingsPreferenceStore::getString(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    // The type must match exactly: a stored "true" string gives nothing from getBool, and a bool
    // gives nothing from getString.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> SettingsPreferenceStore::getBool(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

void SettingsPreferenceStore::setString(const QString &key, const QString &value)
{
    m_settings.setValue(key, value);
    // Syncing right away writes the file before the setter returns.
    m_settings.sync();
}

void SettingsPreferenceStore::setBool(const QString &key, bool value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferenceStore::remove(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
}

PreferenceStore &PreferenceStore::instance()
{
    if (replacement())
        return *replacement();
    // Created on first call with no replacement installed, and destroyed at exit.
    static const std::unique_ptr<PreferenceStore> s_default =
        std::make_unique<SettingsPreferenceStore>(SettingsPreferenceStore::defaultFilePath());
    return *s_default;
}

void PreferenceStore::setInstance(PreferenceStore *store)
{
    replacement() = store;
}

} // namespace tamsu
