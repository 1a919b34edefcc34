/*
 * Tests SettingsPreferenceStore against a JSON file in a temporary directory. Values survive into
 * a new instance on the same path, and strings and booleans stay distinct kinds. Missing, removed
 * or unreadable data reads as nullopt, and the process-wide PreferenceStore instance can be
 * swapped and then reset.
 */
#include "platform/settings_preference_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;

class TestPreferenceStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesKeepTheirKindAcrossInstances()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            SettingsPreferenceStore store(path);
            store.setString(QStringLiteral("user_data"), QStringLiteral("{\"name\":\"Asha\"}"));
            store.setBool(QStringLiteral("remember_me"), true);
            // A string whose text is "true" checks that a value's kind is kept as written, never
            // guessed from its content.
            store.setString(QStringLiteral("looks_like_bool"), QStringLiteral("true"));
        }
        QVERIFY(QFile::exists(path));
        SettingsPreferenceStore reopened(path);
        QCOMPARE(reopened.getString(QStringLiteral("user_data")), QStringLiteral("{\"name\":\"Asha\"}"));
        QCOMPARE(reopened.getBool(QStringLiteral("remember_me")), std::optional<bool>(true));
        // A text never reads as a boolean, nor a boolean as a text.
        QCOMPARE(reopened.getBool(QStringLiteral("looks_like_bool")), std::nullopt);
        QCOMPARE(reopened.getString(QStringLiteral("remember_me")), std::nullopt);
    }

    void missingAndRemovedKeysReadAsNothing()
    {
        QTemporaryDir dir;
        SettingsPreferenceStore store(dir.filePath(QStringLiteral("preferences.json")));
        QCOMPARE(store.getString(QStringLiteral("auth_token")), std::nullopt);
        QCOMPARE(store.getBool(QStringLiteral("remember_me")), std::nullopt);
        store.setString(QStringLiteral("auth_token"), QStringLiteral("legacy"));
        // A second write to the same key replaces the first rather than adding to it.
        store.setString(QStringLiteral("auth_token"), QStringLiteral("newer"));
        QCOMPARE(store.getString(QStringLiteral("auth_token")), QStringLiteral("newer"));
        store.remove(QStringLiteral("auth_token"));
        // Removing a key that was never written must pass quietly and leave the store usable.
        store.remove(QStringLiteral("never_written"));
        QCOMPARE(store.getString(QStringLiteral("auth_token")), std::nullopt);
    }

    void corruptFileReadsAsEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file holds text that is not JSON, so the store must open without failing and read
        // every key as missing.
        file.write("<html>not json");
        file.close();
        SettingsPreferenceStore store(path);
        QCOMPARE(store.getString(QStringLiteral("user_data")), std::nullopt);
    }

    void instanceIsReplaceable()
    {
        QTemporaryDir dir;
        SettingsPreferenceStore replacement(dir.filePath(QStringLiteral("preferences.json")));
        PreferenceStore::setInstance(&replacement);
        QCOMPARE(&PreferenceStore::instance(), static_cast<PreferenceStore *>(&replacement));
        // Passing nullptr hands instance() back to something other than the replacement, so
        // `replacement` can be destroyed at the end of the test without leaving a dangling global.
        PreferenceStore::setInstance(nullptr);
        QVERIFY(&PreferenceStore::instance() != static_cast<PreferenceStore *>(&replacement));
    }
};

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
