// The notifications, profile and account-deletion screens and the account drawer in each of
// their states, against the fake backend on 127.0.0.1. Render them at a phone size (for example
// 420x860) and a desktop size (1440x900) for the two layouts.
#include "gallery_backend.h"
#include "gallery_registry.h"
#include "screens/account_deletion/delete_account_screen.h"
#include "screens/account_drawer/account_drawer.h"
#include "screens/home/home_content.h"
#include "screens/home/home_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/profile/my_profile_screen.h"
#include "support/fake_cookie_source.h"
#include "ui/page_stack.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

namespace tamsu {

namespace {

using namespace std::chrono_literals;
using Misbehaviour = test::FakeBackend::Misbehaviour;

// A signed-in backend with a clean slate for one entry.
test::FakeBackend &signedIn()
{
    test::ApiFixture &fixture = galleryBackend();
    // Entries in one run share a single fixture; this runs before each entry sets its own
    // misbehaviours.
    fixture.backend.behaveEverywhere();
    // Signs in only when there is no token or the backend rejects it, so consecutive entries reuse
    // one session.
    if (fixture.token.isEmpty() || !fixture.backend.isTokenValid(fixture.token)) {
        fixture.signIn();
        // An earlier entry may have left another token in the client's cache.
        QCoro::waitFor(ApiService::setToken(fixture.token));
    }
    return fixture.backend;
}

// The home page under the content pages: a plain page to go back to.
QWidget *homeBelow(GalleryScene &scene)
{
    // A bare widget pushed without a transition, so nothing under the content page animates.
    auto *home = new QWidget;
    scene.stack->push(home, PageTransition::none());
    return home;
}

void addInbox(test::FakeBackend &backend)
{
    // Seeds the inbox only when it is empty, so a backend already holding notifications gets no
    // duplicates.
    if (!backend.notifications().isEmpty())
        return;
    // Six items, the first two unread; the last has an empty body and icon.
    const struct {
        const char *title, *body, *icon, *time;
        bool unread;
    } items[] = {
        {"Your images are ready", "4 new looks from the summer catalogue are waiting in your library.",
         "photo_library", "2m ago", true},
        {"Premium unlocked", "Thanks for upgrading. Higher resolution renders are now on.",
         "workspace_premium", "1h ago", true},
        {"New styles", "Try the new studio presets for festive wear.", "auto_awesome", "Yesterday", false},
        {"Maintenance tonight", "The studio may be slow between 1 and 2 am.", "warning_amber", "2d ago",
         false},
        {"Spring sale", "Half price on credit packs this week only.", "campaign", "5d ago", false},
        {"Welcome to TAMSU", "", "", "1w ago", false},
    };
    for (const auto &item : items) {
        test::FakeBackend::Notification notification;
        notification.title = QString::fromUtf8(item.title);
        notification.body = QString::fromUtf8(item.body);
        notification.icon = QString::fromUtf8(item.icon);
        notification.timeAgo = QString::fromUtf8(item.time);
        notification.unread = item.unread;
        backend.addNotification(notification);
    }
}

// state selects the inbox shown. 0 holds /notifications back 60 s so it stays loading, and 1
// answers with an empty items list. 2 leaves the seeded inbox, and 3 holds /notifications/read-all
// back and presses mark-all-read.
void notifications(GalleryScene &scene, int state)
{
    test::FakeBackend &backend = signedIn();
    addInbox(backend);
    if (state == 0)
        backend.misbehave(QStringLiteral("/notifications"), Misbehaviour::delayedBy(60s));
    if (state == 1)
        backend.misbehave(QStringLiteral("/notifications"),
                          Misbehaviour::withJson({{"success", true}, {"items", Json::array()}}));
    if (state == 3)
        backend.misbehave(QStringLiteral("/notifications/read-all"), Misbehaviour::delayedBy(60s));
    // Both pages are pushed without transitions, so the 900 ms settle only covers the screen's own
    // loading.
    homeBelow(scene);
    auto *screen = new NotificationsScreen;
    scene.stack->push(screen, PageTransition::none());
    if (state == 3) {
        // markAllRead runs 400 ms in, inside the 900 ms settle, and its held-back request is still
        // pending at capture.
        QTimer::singleShot(400, screen, [screen] { screen->controller().markAllRead(); });
    }
    scene.settle = 900ms;
}

// The profile screen; `misbehave` may hold back or break the profile reply before it loads.
MyProfileScreen *profile(GalleryScene &scene, std::optional<Misbehaviour> misbehave = std::nullopt)
{
    signedIn();
    // Set before the screen is built, so its first profile request already meets the held-back or
    // broken reply.
    if (misbehave)
        galleryBackend().backend.misbehave(QStringLiteral("/auth/profile"), *misbehave);
    homeBelow(scene);
    auto *screen = new MyProfileScreen;
    scene.stack->push(screen, PageTransition::none());
    scene.settle = 900ms;
    return screen;
}

// Signs in and pushes the deletion screen over a plain home page with a 1000 ms settle. Callers
// then type into the field or set misbehaviours, which are in place before any delete request.
DeleteAccountScreen *deletion(GalleryScene &scene)
{
    signedIn();
    homeBelow(scene);
    auto *screen = new DeleteAccountScreen;
    scene.stack->push(screen, PageTransition::none());
    scene.settle = 1000ms;
    return screen;
}

// The notifications entries differ only in the state passed to notifications().
const GalleryRegistration notificationsLoading(QStringLiteral("content/notifications/loading"),
                                               QStringLiteral("The inbox while its notifications load."),
                                               [](GalleryScene &scene) { notifications(scene, 0); });
const GalleryRegistration
    notificationsEmpty(QStringLiteral("content/notifications/empty"),
                       QStringLiteral("The inbox without notifications (or a failed fetch)."),
                       [](GalleryScene &scene) { notifications(scene, 1); });
const GalleryRegistration notificationsList(QStringLiteral("content/notifications/list"),
                                            QStringLiteral("The inbox with read and unread notifications."),
                                            [](GalleryScene &scene) { notifications(scene, 2); });
const GalleryRegistration
    notificationsMarking(QStringLiteral("content/notifications/marking-all"),
                         QStringLiteral("The inbox while \"Mark all read\" waits for the backend."),
                         [](GalleryScene &scene) { notifications(scene, 3); });

const GalleryRegistration profileLoading(QStringLiteral("content/profile/loading"),
                                         QStringLiteral("The profile screen while the profile loads."),
                                         [](GalleryScene &scene) {
                                             // The 60 s hold far outlasts the 900 ms settle, so
                                             // the picture shows the loading state.
                                             profile(scene, Misbehaviour::delayedBy(60s));
                                         });
// No misbehaviour: the profile loads from the signed-in fixture.
const GalleryRegistration
    profileForm(QStringLiteral("content/profile/form"),
                QStringLiteral("The profile form once loaded (two cards from 900 wide)."),
                [](GalleryScene &scene) { profile(scene); });
const GalleryRegistration
    profileLoadFailed(QStringLiteral("content/profile/load-failed"),
                      QStringLiteral("A failed load: the error snack bar over an empty form with dashes."),
                      [](GalleryScene &scene) {
                          signedIn();
                          galleryBackend().backend.misbehave(QStringLiteral("/auth/profile"),
                                                             Misbehaviour::withStatus(500));
                          MyProfileScreen *screen = profile(scene);
                          Q_UNUSED(screen);
                      });
const GalleryRegistration profileInvalid(QStringLiteral("content/profile/validation"),
                                         QStringLiteral("Save pressed with a blank first name."),
                                         [](GalleryScene &scene) {
                                             // After 500 ms, both the field and the controller's
                                             // text are cleared before save, so validation sees a
                                             // blank first name.
                                             MyProfileScreen *screen = profile(scene);
                                             QTimer::singleShot(500, screen, [screen] {
                                                 screen->firstNameField()->clear();
                                                 screen->controller().setFirstNameText(QString());
                                                 screen->controller().save();
                                             });
                                         });
const GalleryRegistration
    profileSaving(QStringLiteral("content/profile/saving"),
                  QStringLiteral("The save button while the save is on its way."), [](GalleryScene &scene) {
                      MyProfileScreen *screen = profile(scene);
                      // The hold is set only 500 ms in, so the profile form can load first and the
                      // save is the request kept waiting.
                      QTimer::singleShot(500, screen, [screen] {
                          galleryBackend().backend.misbehave(QStringLiteral("/auth/profile"),
                                                             Misbehaviour::delayedBy(60s));
                          screen->controller().save();
                      });
                  });
const GalleryRegistration profileSheet(
    QStringLiteral("content/profile/photo-sheet"),
    QStringLiteral("The photo-source sheet with a chosen photo to remove."), [](GalleryScene &scene) {
        MyProfileScreen *screen = profile(scene);
        QTimer::singleShot(500, screen, [screen] {
            // A 600x600 solid-colour image is written to the temp folder and set as the picked
            // photo before the sheet opens, so the sheet has a photo it can offer to remove.
            QImage photo(600, 600, QImage::Format_RGB32);
            photo.fill(QColor(0xFF, 0xC1, 0x07).darker(140));
            // Static, so the path is built once and later runs overwrite the same file.
            static const QString path = QDir::temp().filePath(QStringLiteral("tamsu_gallery_photo.png"));
            photo.save(path);
            screen->controller().setPickedPhoto(path);
            screen->pickPhoto();
        });
        // 1400 ms leaves 900 ms after the 500 ms timer for the sheet to appear.
        scene.settle = 1400ms;
    });

const GalleryRegistration deletionForm(QStringLiteral("content/delete-account/form"),
                                       QStringLiteral("The account-deletion screen with the word typed."),
                                       [](GalleryScene &scene) {
                                           // Only the text is set and nothing is submitted, so the
                                           // form shows in its ready state.
                                           deletion(scene)->confirmField()->setText(QStringLiteral("DELETE"));
                                       });
const GalleryRegistration deletionInvalid(QStringLiteral("content/delete-account/validation"),
                                          QStringLiteral("A confirmation with a trailing blank, refused."),
                                          [](GalleryScene &scene) {
                                              DeleteAccountScreen *screen = deletion(scene);
                                              // The trailing space makes the text differ from
                                              // "DELETE", and the handler runs at once so the
                                              // refusal is on screen.
                                              screen->confirmField()->setText(QStringLiteral("DELETE "));
                                              screen->handleDeleteAccount();
                                          });
const GalleryRegistration
    deletionDialog(QStringLiteral("content/delete-account/confirm-dialog"),
                   QStringLiteral("The final confirmation dialog."), [](GalleryScene &scene) {
                       DeleteAccountScreen *screen = deletion(scene);
                       screen->confirmField()->setText(QStringLiteral("delete"));
                       // Runs 650 ms in, after the screen has settled; the 1400 ms settle leaves
                       // time for the dialog to appear.
                       QTimer::singleShot(650, screen, [screen] { screen->handleDeleteAccount(); });
                       scene.settle = 1400ms;
                   });
const GalleryRegistration deletionDeleting(QStringLiteral("content/delete-account/deleting"),
                                           QStringLiteral("The deletion on its way: both buttons inactive."),
                                           [](GalleryScene &scene) {
                                               DeleteAccountScreen *screen = deletion(scene);
                                               // Held back 60 s. deleteAccount is called on the
                                               // controller directly, not through
                                               // handleDeleteAccount as the confirm-dialog entry
                                               // does, so the request is already pending at
                                               // capture.
                                               galleryBackend().backend.misbehave(
                                                   QStringLiteral("/auth/delete-account"),
                                                   Misbehaviour::delayedBy(60s));
                                               screen->confirmField()->setText(QStringLiteral("delete"));
                                               screen->controller().deleteAccount(QStringLiteral("delete"));
                                           });
const GalleryRegistration deletionRefused(
    QStringLiteral("content/delete-account/refused"), QStringLiteral("A refused deletion: the error box."),
    [](GalleryScene &scene) {
        DeleteAccountScreen *screen = deletion(scene);
        // A 409 reply with success false and a message, set before the request is sent.
        galleryBackend().backend.misbehave(
            QStringLiteral("/auth/delete-account"),
            Misbehaviour::withJson({{"success", false}, {"message", "Your subscription is still active."}},
                                   409));
        screen->confirmField()->setText(QStringLiteral("delete"));
        // Sent through the controller directly, as in the deleting entry, so the 409 reply is what
        // the screen shows.
        screen->controller().deleteAccount(QStringLiteral("delete"));
    });

// The drawer as the user opens it: over the home screen, from its avatar.
void drawer(GalleryScene &scene, bool signingOut)
{
    signedIn();
    // Set before the drawer opens, so the sign-out started from the timer stays pending at
    // capture.
    if (signingOut)
        galleryBackend().backend.misbehave(QStringLiteral("/auth/logout"), Misbehaviour::delayedBy(60s));
    // Static so it outlives every HomeScreen built here; both drawer entries share it.
    static test::FakeCookieSource s_noGoogleSession;
    auto *home = new HomeScreen(QStringLiteral("asha"), AccountScreenTiming{}, &s_noGoogleSession);
    // Fixes the hour the home content works with, so the picture does not depend on when the
    // gallery runs.
    home->content()->setHourForTesting(10);
    scene.stack->push(home, PageTransition::none());
    // 50 ms after the push, the content emits avatarRequested. For the signing-out entry, the
    // AccountDrawer child starts signing out if one exists by then; otherwise nothing more
    // happens.
    QTimer::singleShot(50, home, [home, signingOut] {
        Q_EMIT home->content()->avatarRequested();
        if (auto *panel = home->findChild<AccountDrawer *>(); panel && signingOut)
            panel->controller().signOut();
    });
    scene.settle = 1000ms;
}

const GalleryRegistration drawerOpen(QStringLiteral("content/account-drawer/open"),
                                     QStringLiteral("The account drawer over the home page, profile loaded."),
                                     [](GalleryScene &scene) { drawer(scene, false); });
const GalleryRegistration drawerSigningOut(QStringLiteral("content/account-drawer/signing-out"),
                                           QStringLiteral("The account drawer while signing out."),
                                           [](GalleryScene &scene) { drawer(scene, true); });

} // namespace

} // namespace tamsu
