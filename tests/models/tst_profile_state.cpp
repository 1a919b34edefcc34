/*
 * Checks the profile model: the names a ProfileSnapshot derives from its fields, how ProfileState
 * seeds, replaces and clears the current snapshot, and when its notifier emits changed. Each test
 * runs against its own ProfileNotifier, which init installs through setInstance and cleanup
 * removes, so no value or signal carries over from one test to the next. Where a test checks
 * identity, snapshots are compared by pointer. The notifier signals when the held snapshot object
 * changes, not when its content does, and an unset profile is one shared empty snapshot.
 */
#include "models/profile_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace tamsu;

namespace {
// Builds a snapshot from the three name fields only; the other fields are left out of the
// initialiser.
ProfileSnapshot::Ptr snapshot(std::optional<QString> name, std::optional<QString> firstName = std::nullopt,
                              std::optional<QString> lastName = std::nullopt)
{
    return ProfileSnapshot::create(
        {.name = std::move(name), .firstName = std::move(firstName), .lastName = std::move(lastName)});
}
// An absent value already typed as optional<QString>, so rows feed that column its exact type
// rather than std::nullopt_t.
const std::optional<QString> kNone;
} // namespace

class TestProfileState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test gets a fresh notifier; it starts out holding the shared empty snapshot, as
    // emptySnapshotIsOneSharedConstant checks.
    void init()
    {
        m_notifier = std::make_unique<ProfileNotifier>();
        ProfileState::setInstance(m_notifier.get());
    }

    // Uninstalls before destroying, so ProfileState is never left with a pointer to a freed
    // notifier.
    void cleanup()
    {
        ProfileState::setInstance(nullptr);
        m_notifier.reset();
    }

    // The rows fix the rules. A non-blank first name wins, trimmed. Otherwise the first word of
    // the trimmed name is used. The initial is that word's first character, upper-cased. The
    // display name is the trimmed name with its inner blanks kept, or first and last joined by a
    // space when there is no name. "U" stands in when there is no first word.
    void derivedNames_data()
    {
        QTest::addColumn<ProfileSnapshot::Ptr>("value");
        QTest::addColumn<std::optional<QString>>("effectiveFirstName");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("displayName");

        QTest::newRow("empty") << ProfileSnapshot::empty() << kNone << "U"
                               << "";
        QTest::newRow("two words, blanks around and between")
            << snapshot(QStringLiteral(" asha  rao ")) << std::optional(QStringLiteral("asha")) << "A"
            << "asha  rao";
        QTest::newRow("blank first name, one-word name")
            << snapshot(QStringLiteral("Ravi"), QStringLiteral("   "))
            << std::optional(QStringLiteral("Ravi")) << "R"
            << "Ravi";
        QTest::newRow("first name wins, trimmed")
            << snapshot(QStringLiteral("Full Name"), QStringLiteral(" meera "))
            << std::optional(QStringLiteral("meera")) << "M"
            << "Full Name";
        // With no first name and a name of blanks there is no first word, yet the expected initial
        // is a blank, while the display name trims to empty.
        QTest::newRow("blank name, no first name") << snapshot(QStringLiteral("  ")) << kNone << " "
                                                   << "";
        QTest::newRow("first and last without name")
            << snapshot(kNone, QStringLiteral("Asha"), QStringLiteral("Rao"))
            << std::optional(QStringLiteral("Asha")) << "A"
            << "Asha Rao";
        QTest::newRow("only last name") << snapshot(kNone, kNone, QStringLiteral("Rao")) << kNone << "U"
                                        << "Rao";
        QTest::newRow("tab-separated name")
            << snapshot(QStringLiteral("zoë\tx")) << std::optional(QStringLiteral("zoë")) << "Z"
            << "zoë\tx";
        // U+10428 is a small letter whose capital is U+10400; each takes two UTF-16 units.
        QTest::newRow("first letter outside the BMP stays whole")
            << snapshot(QStringLiteral("\U00010428sha Rao")) << std::optional(QStringLiteral("\U00010428sha"))
            << QStringLiteral("\U00010400") << QStringLiteral("\U00010428sha Rao");
        // A first name is taken whole, space and all; only the name is split into words.
        QTest::newRow("emoji first name") << snapshot(kNone, QStringLiteral("\U0001F600 Joy"))
                                          << std::optional(QStringLiteral("\U0001F600 Joy"))
                                          << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600 Joy");
        // U+00A0 ends the first word, but the display name keeps it as it is.
        QTest::newRow("no-break space between the words")
            << snapshot(QStringLiteral("Asha\u00A0Rao")) << std::optional(QStringLiteral("Asha")) << "A"
            << "Asha\u00A0Rao";
    }

    void derivedNames()
    {
        QFETCH(ProfileSnapshot::Ptr, value);
        QFETCH(std::optional<QString>, effectiveFirstName);
        QFETCH(QString, initial);
        QFETCH(QString, displayName);
        QCOMPARE(value->effectiveFirstName(), effectiveFirstName);
        QCOMPARE(value->initial(), initial);
        QCOMPARE(value->displayName(), displayName);
    }

    // The empty snapshot is a single object: two calls give one pointer, and a freshly installed
    // notifier holds that very object.
    void emptySnapshotIsOneSharedConstant()
    {
        QCOMPARE(ProfileSnapshot::empty().get(), ProfileSnapshot::empty().get());
        QCOMPARE(ProfileState::notifier().value().get(), ProfileSnapshot::empty().get());
    }

    // Seeding fills the name only while it is missing and keeps email and mobile. The second seed
    // neither emits nor swaps the snapshot object.
    void seedOnlyFillsAMissingName()
    {
        ProfileState::notifier().setValue(
            ProfileSnapshot::create({.email = QStringLiteral("a@x"), .mobile = QStringLiteral("98")}));
        QSignalSpy spy(&ProfileState::notifier(), &ProfileNotifier::changed);
        ProfileState::seed(QStringLiteral("Asha"));
        QCOMPARE(spy.count(), 1);
        const auto seeded = ProfileState::notifier().value();
        QCOMPARE(seeded->name(), QStringLiteral("Asha"));
        QCOMPARE(seeded->email(), QStringLiteral("a@x"));
        QCOMPARE(seeded->mobile(), QStringLiteral("98"));

        ProfileState::seed(QStringLiteral("Other"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(ProfileState::notifier().value().get(), seeded.get());

        // A blank name is a name: seeding does not trim.
        ProfileState::notifier().setValue(snapshot(QStringLiteral(" ")));
        ProfileState::seed(QStringLiteral("X"));
        QCOMPARE(ProfileState::notifier().value()->name(), QStringLiteral(" "));
    }

    // A null QString counts as missing, unlike the single blank above, so seeding replaces it.
    void seedOnEmptyName()
    {
        ProfileState::notifier().setValue(snapshot(QString()));
        ProfileState::seed(QStringLiteral("Asha"));
        QCOMPARE(ProfileState::notifier().value()->name(), QStringLiteral("Asha"));
    }

    // The reply replaces the whole snapshot. JSON null becomes an absent field, the number
    // 9876543210 becomes the text "9876543210", and fields the reply lacks are cleared rather than
    // kept.
    void updateFromUserJsonReplacesEverything()
    {
        ProfileState::seed(QStringLiteral("Old"));
        QSignalSpy spy(&ProfileState::notifier(), &ProfileNotifier::changed);
        ProfileState::updateFromUserJson(Json{{"name", "Asha Rao"},
                                              {"first_name", "Asha"},
                                              {"last_name", nullptr},
                                              {"email", "a@x"},
                                              {"mobile", 9876543210},
                                              {"profile_photo_url", "http://p/1.png"},
                                              {"id", 4}});
        QCOMPARE(spy.count(), 1);
        const auto value = ProfileState::notifier().value();
        QCOMPARE(value->name(), QStringLiteral("Asha Rao"));
        QCOMPARE(value->firstName(), QStringLiteral("Asha"));
        QCOMPARE(value->lastName(), std::nullopt);
        QCOMPARE(value->email(), QStringLiteral("a@x"));
        QCOMPARE(value->mobile(), QStringLiteral("9876543210"));
        QCOMPARE(value->profilePhotoUrl(), QStringLiteral("http://p/1.png"));

        ProfileState::updateFromUserJson(Json::object());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(ProfileState::notifier().value()->name(), std::nullopt);
        // Even with every field absent, the update makes a new object rather than reusing the
        // empty constant, which is why it still emits.
        QVERIFY(ProfileState::notifier().value().get() != ProfileSnapshot::empty().get());
    }

    // Calling clear while the empty constant is held emits nothing. Two updates with equal content
    // emit twice, because they are two objects. Setting the held pointer again emits nothing. A
    // clear after an update emits once and restores the constant.
    void notifiesByIdentityNotContent()
    {
        QSignalSpy spy(&ProfileState::notifier(), &ProfileNotifier::changed);
        ProfileState::clear();
        QCOMPARE(spy.count(), 0);
        ProfileState::updateFromUserJson(Json::object());
        ProfileState::updateFromUserJson(Json::object());
        QCOMPARE(spy.count(), 2);
        const auto same = ProfileState::notifier().value();
        ProfileState::notifier().setValue(same);
        QCOMPARE(spy.count(), 2);
        ProfileState::clear();
        QCOMPARE(spy.count(), 3);
        QCOMPARE(ProfileState::notifier().value().get(), ProfileSnapshot::empty().get());
    }

    void copyWithKeepsTheOtherFields()
    {
        const auto original = ProfileSnapshot::create({.name = QStringLiteral("A"),
                                                       .firstName = QStringLiteral("F"),
                                                       .lastName = QStringLiteral("L"),
                                                       .email = QStringLiteral("E"),
                                                       .mobile = QStringLiteral("M"),
                                                       .profilePhotoUrl = QStringLiteral("P")});
        // copyWith returns a new snapshot with only the name changed; the original keeps "A".
        const auto copy = original->copyWith(QStringLiteral("B"));
        QVERIFY(copy.get() != original.get());
        QCOMPARE(copy->name(), QStringLiteral("B"));
        QCOMPARE(original->name(), QStringLiteral("A"));
        QCOMPARE(copy->firstName(), QStringLiteral("F"));
        QCOMPARE(copy->lastName(), QStringLiteral("L"));
        QCOMPARE(copy->email(), QStringLiteral("E"));
        QCOMPARE(copy->mobile(), QStringLiteral("M"));
        QCOMPARE(copy->profilePhotoUrl(), QStringLiteral("P"));
    }

    // With no instance installed, notifier() falls back to one process-wide notifier, the same
    // object on every call.
    void processWideNotifierIsDefaultAgain()
    {
        ProfileState::setInstance(nullptr);
        ProfileNotifier &processWide = ProfileState::notifier();
        QVERIFY(&processWide != m_notifier.get());
        QCOMPARE(&ProfileState::notifier(), &processWide);
    }

private:
    // Owns the notifier that init installs; ProfileState receives only its raw pointer.
    std::unique_ptr<ProfileNotifier> m_notifier;
};

QTEST_GUILESS_MAIN(TestProfileState)
#include "tst_profile_state.moc"
