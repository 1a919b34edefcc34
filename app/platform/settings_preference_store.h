#pragma once

#include "platform/preference_store.h"

#include <QSettings>

namespace tamsu {

// Preferences kept by QSettings in one JSON file, so a stored boolean reads back as a
// boolean and a stored text as a text (the INI format would turn both into text).
class SettingsPreferenceStore : public PreferenceStore {
public:
    explicit SettingsPreferenceStore(const QString &filePath);

    // The application's file: "preferences.json" in its configuration folder.
    static QString defaultFilePath();

    std::optional<QString> getString(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setBool(const QString &key, bool value) override;
    void remove(const QString &key) override;

private:
    mutable QSettings m_settings;
};

} // namespace tamsu
