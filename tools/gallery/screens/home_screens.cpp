// The home screen. Render at 420x860 for the phone layout (bottom bar), 899x700 for the narrow
// page beside the narrow side navigation, 1199x800 and 1200x800 for the side navigation on both
// sides of its wide form, 1440x900 for the desktop.
#include "gallery_backend.h"
#include "gallery_registry.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "support/fake_cookie_source.h"
#include "ui/page_stack.h"

#include <QCoro/QCoroTask>

namespace tamsu {

namespace {

using namespace std::chrono_literals;

// A signed-in user whose backend behaves; the cookie store answers for Google's accounts host.
HomeScreen *pushHome(GalleryScene &scene, bool googleSession)
{
    test::ApiFixture &api = galleryBackend();
    api.backend.behaveEverywhere();
    api.signIn();
    static test::FakeCookieSource cookies;
    cookies.set(HomeController::googleAccountsOrigin().host(),
                googleSession ? test::cookiesNamed({QStringLiteral("SID")}) : QList<QNetworkCookie>{});
    auto *screen = new HomeScreen(QStringLiteral("Asha Rao"), AccountScreenTiming{}, &cookies);
    screen->content()->setHourForTesting(10);
    scene.stack->push(screen);
    scene.settle = 900ms;
    return screen;
}

const GalleryRegistration home(QStringLiteral("home/no-google"),
                               QStringLiteral("The home screen without a Google session: the Google button "
                                              "shows and the navigation's Create is grey."),
                               [](GalleryScene &scene) { pushHome(scene, false); });

const GalleryRegistration
    homeGoogle(QStringLiteral("home/google"),
               QStringLiteral("The home screen with a Google session: Start alone on the "
                              "card, Create enabled."),
               [](GalleryScene &scene) { pushHome(scene, true); });

const GalleryRegistration
    sessionExpired(QStringLiteral("home/session-expired"),
                   QStringLiteral("The Session Expired dialog after the backend refused the session."),
                   [](GalleryScene &scene) {
                       test::ApiFixture &api = galleryBackend();
                       pushHome(scene, false);
                       api.backend.revokeAllTokens();
                       scene.settle = 1500ms;
                   });

} // namespace

} // namespace tamsu
