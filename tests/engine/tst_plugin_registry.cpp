/*
 * Tests that PluginRegistry hands out one registrar per key in first-request order and owns the
 * plugins added through them. CountingPlugin tracks live instances through a caller-owned counter,
 * so the test can see plugins destroyed together with the registry.
 */
#include "engine/message_bus.h"
#include "engine/plugin_registry.h"

#include <QTest>

using namespace tamsu::engine;

namespace {

// Increments the shared counter on construction and decrements it on destruction; the counter must
// outlive every instance.
class CountingPlugin : public Plugin {
public:
    explicit CountingPlugin(int *alive)
        : m_alive(alive)
    {
        ++*m_alive;
    }
    ~CountingPlugin() override { --*m_alive; }

private:
    int *m_alive;
};

} // namespace

class TestPluginRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneRegistrarPerKeyInOrder()
    {
        MessageBus bus;
        PluginRegistry registry(bus.hostSide(), nullptr);
        // Keys are requested B then A, and registeredKeys must keep that order rather than sort
        // it.
        PluginRegistrar *first = registry.registrarForPlugin(QStringLiteral("B"));
        PluginRegistrar *second = registry.registrarForPlugin(QStringLiteral("A"));
        QVERIFY(first != second);
        // Asking again for a known key returns the existing registrar instead of making a new one.
        QCOMPARE(registry.registrarForPlugin(QStringLiteral("B")), first);
        QCOMPARE(registry.registeredKeys(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(first->key(), QStringLiteral("B"));
        QCOMPARE(first->messenger(), bus.hostSide());
        QVERIFY(registry.hasPlugin(QStringLiteral("A")));
        QVERIFY(!registry.hasPlugin(QStringLiteral("C")));
    }

    void registrarKeepsPluginsForTheRegistrysLife()
    {
        int alive = 0;
        {
            // Null messengers are enough here because only plugin ownership is tested.
            PluginRegistry registry(nullptr, nullptr);
            registry.registrarForPlugin(QStringLiteral("K"))
                ->addPlugin(std::make_unique<CountingPlugin>(&alive));
            QCOMPARE(alive, 1);
        }
        // Leaving the scope destroyed the registry, and the plugin handed to its registrar went
        // with it.
        QCOMPARE(alive, 0);
    }
};

QTEST_GUILESS_MAIN(TestPluginRegistry)
#include "tst_plugin_registry.moc"
