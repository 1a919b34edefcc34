/*
 * Checks the environment readers of StudioConfig. env trims its value and treats blank as unset;
 * diagDir reads TAMSU_DIAG; diagSkipSignIn is true for any non-blank value; relayBase falls back
 * to the built-in address and drops one trailing slash. EnvGuard sets or removes a variable for a
 * single test and puts back its earlier state on scope exit, including leaving it unset, so tests
 * do not leak environment into each other.
 */
#include "studio/config.h"

#include "config/built_in_settings.h"

#include <QTest>

using namespace tamsu;

namespace {

// Sets or removes an environment variable for the life of the guard.
class EnvGuard {
public:
    // Remembers whether the variable was set at all, not just its value, so the destructor can
    // unset it again instead of leaving it empty.
    EnvGuard(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
        , m_previous(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        apply(value);
    }
    ~EnvGuard() { apply(m_previous); }

private:
    void apply(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    // Stored as a raw pointer, so the name must outlive the guard; every caller here passes a
    // string literal.
    const char *m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace

// QTest columns need these optional types registered as metatypes.
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestStudioConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows: unset, empty and whitespace-only all read as no value; outer blanks including newlines
    // are trimmed, while inner blanks are kept.
    void env_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("unset") << std::optional<QByteArray>() << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QByteArray>("") << std::optional<QString>();
        QTest::newRow("blanks") << std::optional<QByteArray>(" \t\n ") << std::optional<QString>();
        QTest::newRow("trimmed") << std::optional<QByteArray>("  /data/studio \n")
                                 << std::optional<QString>("/data/studio");
        QTest::newRow("inner blanks kept")
            << std::optional<QByteArray>(" /my data ") << std::optional<QString>("/my data");
    }
    void env()
    {
        QFETCH(std::optional<QByteArray>, value);
        QFETCH(std::optional<QString>, expected);
        const EnvGuard guard("TAMSU_DATA_DIR", value);
        QCOMPARE(StudioConfig::env(QStringLiteral("TAMSU_DATA_DIR")), expected);
    }

    // The inner scope makes the first guard restore the variable before the second guard sets it.
    void diagDir()
    {
        {
            const EnvGuard guard("TAMSU_DIAG", QByteArray("   "));
            QCOMPARE(StudioConfig::diagDir(), std::optional<QString>());
        }
        const EnvGuard guard("TAMSU_DIAG", QByteArray(" /tmp/diag "));
        QCOMPARE(StudioConfig::diagDir(), std::optional<QString>("/tmp/diag"));
    }

    // Any non-blank value turns skipping on, even "0" or "false"; only unset, empty or blank
    // leaves it off.
    void diagSkipSignIn_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("value");
        QTest::addColumn<bool>("skip");
        QTest::newRow("unset") << std::optional<QByteArray>() << false;
        QTest::newRow("empty") << std::optional<QByteArray>("") << false;
        QTest::newRow("blanks") << std::optional<QByteArray>("   ") << false;
        QTest::newRow("1") << std::optional<QByteArray>("1") << true;
        QTest::newRow("0 still skips") << std::optional<QByteArray>("0") << true;
        QTest::newRow("false still skips") << std::optional<QByteArray>("false") << true;
    }
    void diagSkipSignIn()
    {
        QFETCH(std::optional<QByteArray>, value);
        QFETCH(bool, skip);
        const EnvGuard guard("TAMSU_DIAG_SKIP_SIGNIN", value);
        QCOMPARE(StudioConfig::diagSkipSignIn(), skip);
    }

    // Rows: unset or blank falls back to the built-in base. Only one trailing slash is dropped, so
    // "//" leaves "/". Trimming happens first, so "/ \n" still loses its slash.
    void relayBase_data()
    {
        const QString builtIn = QString::fromUtf8(builtin::kRelayBase);
        QTest::addColumn<std::optional<QByteArray>>("value");
        QTest::addColumn<QString>("base");
        QTest::newRow("unset") << std::optional<QByteArray>() << builtIn;
        QTest::newRow("blank") << std::optional<QByteArray>("  ") << builtIn;
        QTest::newRow("plain") << std::optional<QByteArray>("https://relay.example")
                               << "https://relay.example";
        QTest::newRow("one slash removed")
            << std::optional<QByteArray>("https://relay.example/") << "https://relay.example";
        QTest::newRow("only the last slash")
            << std::optional<QByteArray>("https://relay.example//") << "https://relay.example/";
        QTest::newRow("trimmed first")
            << std::optional<QByteArray>("  http://127.0.0.1:8080/ \n") << "http://127.0.0.1:8080";
    }
    void relayBase()
    {
        QFETCH(std::optional<QByteArray>, value);
        QFETCH(QString, base);
        const EnvGuard guard("TAMSU_RELAY", value);
        QCOMPARE(StudioConfig::relayBase(), base);
    }

    // Guards the compiled-in default: it must parse as a valid https URL with a non-empty host.
    void builtInRelayIsAnHttpsAddress()
    {
        const QUrl url(QString::fromUtf8(builtin::kRelayBase));
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QVERIFY(!url.host().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStudioConfig)
#include "tst_studio_config.moc"
