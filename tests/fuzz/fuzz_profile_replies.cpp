// The profile screen's load and save against any backend reply (the fake backend on 127.0.0.1
// answers with the input): the first byte picks the road (load, save, save with a photo, save
// with the photo removed) and the status, the rest is the body. An accepted reply replaces the
// shared profile with the reply's user, in agreement with the fields the screen shows; any other
// reply leaves the profile and what the user typed or picked as they were and shows a failure
// text in the client's own words. Avatar letters are always whole characters.
#include "fuzz_support.h"
#include "models/profile_state.h"
#include "screens/profile/profile_controller.h"
#include "support/api_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// The four roads, chosen by the first input byte modulo 4 in this order: a first byte of 0 loads,
// 1 saves, 2 saves with a photo picked and 3 saves with the photo marked for removal.
enum class Road { load, save, savePhoto, removePhoto };

// Writes a small photo file once per run and returns its path; every later call returns that same
// path, so a failed save can be checked to still hold exactly this pick. The static temporary
// folder keeps the file for the whole run.
const QString &photoPath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = QDir(folder.path()).filePath(QStringLiteral("me.jpg"));
        QFile photo(file);
        // All four bytes must be written, or the run aborts before any fuzzing, since a missing
        // photo would make the photo roads test nothing.
        fuzz::require(photo.open(QIODevice::WriteOnly) && photo.write("\xFF\xD8\xFF\xD9") == 4,
                      "the photo file is written");
        return file;
    }();
    return path;
}

// The reply's user object as the screen reads it: "data"."user" when both are objects.
Json userOf(const std::optional<Json> &reply)
{
    // Any other shape (no JSON, not an object, or a missing or non-object "data" or "user") gives
    // an empty object, so requireField then expects every profile field to be absent.
    if (reply && reply->is_object()) {
        const auto data = reply->find("data");
        if (data != reply->end() && data->is_object()) {
            const auto user = data->find("user");
            if (user != data->end() && user->is_object())
                return *user;
        }
    }
    return Json::object();
}

// The profile's field agrees with the reply's value under key.
void requireField(const std::optional<QString> &field, const Json &user, const char *key, const char *what)
{
    QString text;
    // Text must match exactly, absent or null must leave the field empty, and a list or object
    // only needs some value, because the profile picks its own form for those.
    switch (fuzz::profileText(user, key, &text)) {
    case fuzz::ProfileText::none:
        fuzz::require(!field, what);
        break;
    case fuzz::ProfileText::text:
        fuzz::require(field == text, what);
        break;
    case fuzz::ProfileText::skip:
        fuzz::require(field.has_value(), what);
        break;
    }
}

void requireWholeLetter(const QString &letter, const char *what)
{
    // A lone UTF-16 surrogate fails isValidUtf16, so this catches a letter cut from the middle of
    // a character made of two code units.
    fuzz::require(!letter.isEmpty() && letter.isValidUtf16(), what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no byte to pick the road and status from.
    if (size < 1)
        return 0;
    fuzz::ensureQuietApplication();
    const auto road = static_cast<Road>(data[0] % 4);
    // The status comes from bit 2 of the first byte. For example, byte 0 gives load with 200, byte
    // 4 gives load with 422 (4 % 4 = 0, 4 / 4 = 1), and byte 5 gives save with 422.
    const int status = (data[0] / 4) % 2 == 0 ? 200 : 422;
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    // The expected outcome is worked out from the status and body alone, before any request is
    // made, using the client's own acceptance rule.
    const bool accepted = fuzz::replyAccepted(status, body);

    ApiFixture fixture;
    // One endpoint answers both roads, so the load and every kind of save get the same reply.
    fuzz::answerWith(fixture, QStringLiteral("/auth/profile"), body, status);
    ProfileNotifier profile;
    ProfileState::setInstance(&profile);
    // A known snapshot is installed so the checks below can tell, by pointer, whether the reply
    // replaced it.
    const ProfileSnapshot::Ptr before = ProfileSnapshot::create({.name = QStringLiteral("Before")});
    profile.setValue(before);

    ProfileController controller;
    QList<std::pair<QString, bool>> snacks;
    QObject::connect(&controller, &ProfileController::snackRequested,
                     [&snacks](const QString &message, bool isError) {
                         snacks.append({message, isError});
                     });
    int savedCount = 0;
    QObject::connect(&controller, &ProfileController::saved, [&savedCount] { ++savedCount; });

    // The spaces around the typed names let a failed save be checked to keep the text exactly as
    // typed, spaces included.
    const QString typedFirst = QStringLiteral(" Asha");
    const QString typedLast = QStringLiteral("Rao ");
    if (road == Road::load) {
        controller.loadProfile();
        // waitUntil uses its default limit here; a load or save that never finishes aborts as a
        // finding.
        fuzz::require(fuzz::waitUntil([&] { return !controller.loading(); }), "the load ends");
    } else {
        controller.setFirstNameText(typedFirst);
        controller.setLastNameText(typedLast);
        if (road == Road::savePhoto)
            controller.setPickedPhoto(photoPath());
        if (road == Road::removePhoto)
            controller.requestPhotoRemoval();
        controller.save();
        fuzz::require(fuzz::waitUntil([&] { return !controller.saving(); }), "the save ends");
    }

    fuzz::require(snacks.size() <= 1, "one snack bar at most");
    if (accepted) {
        const Json user = userOf(fuzz::replyJson(body));
        const ProfileSnapshot &now = *profile.value();
        // This compares pointers, so even a reply whose user matches "Before" must install a new
        // snapshot.
        fuzz::require(profile.value() != before, "an accepted reply replaces the profile");
        requireField(now.name(), user, "name", "the profile's name is the reply's");
        requireField(now.firstName(), user, "first_name", "the profile's first name is the reply's");
        requireField(now.lastName(), user, "last_name", "the profile's last name is the reply's");
        requireField(now.email(), user, "email", "the profile's e-mail is the reply's");
        requireField(now.mobile(), user, "mobile", "the profile's mobile is the reply's");
        requireField(now.profilePhotoUrl(), user, "profile_photo_url", "the profile's photo is the reply's");
        QString text;
        // The screen's e-mail is compared only on the load road, and only when the reply's e-mail
        // is not a list or an object.
        if (fuzz::profileText(user, "email", &text) != fuzz::ProfileText::skip && road == Road::load)
            fuzz::require(controller.email() == now.email(), "the screen shows the profile's e-mail");
        if (fuzz::profileText(user, "profile_photo_url", &text) != fuzz::ProfileText::skip)
            fuzz::require(controller.photoUrl() == now.profilePhotoUrl(),
                          "the screen shows the profile's photo");
        // The first-name field is checked only when the reply gives text. An absent or null first
        // name leaves the field as the screen sets it.
        if (fuzz::profileText(user, "first_name", &text) == fuzz::ProfileText::text)
            fuzz::require(controller.firstNameText() == text, "the first-name field shows the reply's");
        if (road != Road::load) {
            // On a save road, acceptance must give exactly one saved signal and one snack bar that
            // is not an error. It must also clear any picked photo and any pending removal.
            fuzz::require(savedCount == 1 && snacks.size() == 1 && !snacks.front().second,
                          "a saved profile closes the screen with a green snack bar");
            fuzz::require(!controller.pickedPhoto() && !controller.removePhoto(), "nothing is left to save");
        }
        requireWholeLetter(now.initial(), "the profile's letter is a whole character");
        requireWholeLetter(controller.avatarInitial(), "the screen's letter is a whole character");
    } else {
        fuzz::require(profile.value() == before, "a failed reply leaves the profile");
        // The failure snack bar must be an error, have text, and not show JSON library exception
        // text that the body did not hold itself.
        fuzz::require(snacks.size() == 1 && snacks.front().second && !snacks.front().first.isEmpty() &&
                          !fuzz::showsLibraryText(snacks.front().first, body),
                      "a failure shows a red snack bar in the client's words");
        fuzz::require(savedCount == 0, "a failed save keeps the screen");
        if (road != Road::load) {
            fuzz::require(controller.firstNameText() == typedFirst && controller.lastNameText() == typedLast,
                          "a failed save keeps what was typed");
            // The photo choice stays as the road set it: this photo path on the savePhoto road and
            // none otherwise; the removal flag stays set only on the removePhoto road.
            fuzz::require(controller.pickedPhoto() ==
                                  (road == Road::savePhoto ? std::optional(photoPath()) : std::nullopt) &&
                              controller.removePhoto() == (road == Road::removePhoto),
                          "a failed save keeps the photo choice");
        }
    }
    // The global instance is cleared before `profile` is destroyed at return, so no later run
    // reaches a destroyed notifier.
    ProfileState::setInstance(nullptr);
    return 0;
}
