// The launch screen, each sign-in step (render at 800x900 for the narrow layout and 1440x900 for
// the split one), an error snack bar. The sign-in steps talk to the fake
// backend on 127.0.0.1, so they reach their states the way a user would.
#include "gallery_backend.h"
#include "gallery_registry.h"
#include "screens/sign_in/sign_in_controller.h"
#include "screens/sign_in/sign_in_screen.h"
#include "screens/sign_in/splash_screen.h"
#include "ui/page_stack.h"

#include <QTimer>

namespace tamsu {

namespace {

using namespace std::chrono_literals;

// Pushes a sign-in screen built with startAtUsername and sets a 1000 ms settle, which callers may
// raise afterwards. galleryBackend() is called first so the shared fake backend exists before the
// screen is built.
SignInScreen *pushSignIn(GalleryScene &scene, bool startAtUsername)
{
    galleryBackend();
    auto *screen = new SignInScreen(startAtUsername);
    scene.stack->push(screen);
    scene.settle = 1000ms;
    return screen;
}

// Fills in a ten-digit number and sends for a code. When the controller emits entranceRequested,
// each character of digits goes to its own box, so "482" fills boxes 0, 1 and 2.
void reachCodeStep(SignInScreen *screen, const QString &digits)
{
    SignInController &controller = screen->controller();
    controller.setMobileText(QStringLiteral("9876543210"));
    // Connected before handleSendOtp so an emission during that call is not missed. With screen as
    // context, the connection ends when the screen is deleted.
    QObject::connect(&controller, &SignInController::entranceRequested, screen, [screen, digits] {
        for (int i = 0; i < digits.size(); ++i)
            screen->controller().onOtpInput(i, digits.mid(i, 1));
    });
    controller.handleSendOtp();
}

const GalleryRegistration launch(QStringLiteral("account/launch"),
                                 QStringLiteral("The launch screen once its title card has come in."),
                                 [](GalleryScene &scene) {
                                     auto *screen = new SplashScreen;
                                     scene.stack->push(screen);
                                     // Called straight after the push, so the capture shows the
                                     // title card finished rather than mid-entrance.
                                     screen->finishEntrance();
                                 });

const GalleryRegistration signInNumber(QStringLiteral("account/sign-in/number"),
                                       QStringLiteral("The sign-in screen at its phone-number step."),
                                       [](GalleryScene &scene) {
                                           SignInScreen *screen = pushSignIn(scene, false);
                                           // Five digits are typed and nothing is sent, so the
                                           // step is shown mid-entry.
                                           screen->controller().setMobileText(QStringLiteral("98765"));
                                       });

const GalleryRegistration signInCode(QStringLiteral("account/sign-in/code"),
                                     QStringLiteral("The code step after a sent code, three digits typed."),
                                     [](GalleryScene &scene) {
                                         reachCodeStep(pushSignIn(scene, false), QStringLiteral("482"));
                                         // Set after pushSignIn, which sets 1000 ms, so these 1600
                                         // ms apply.
                                         scene.settle = 1600ms;
                                     });

const GalleryRegistration signInCodeComplete(
    QStringLiteral("account/sign-in/code-verifying"),
    QStringLiteral("The code step verifying a complete code (the backend is held back)."),
    [](GalleryScene &scene) {
        // Set before any digit is typed. The 60 s hold keeps the login reply pending long past the
        // 1600 ms settle, so the capture shows the screen verifying.
        galleryBackend().backend.misbehave(QStringLiteral("/auth/login-with-otp"),
                                           test::FakeBackend::Misbehaviour::delayedBy(60s));
        reachCodeStep(pushSignIn(scene, false), QStringLiteral("123456"));
        scene.settle = 1600ms;
    });

const GalleryRegistration signInUsername(QStringLiteral("account/sign-in/username"),
                                         QStringLiteral("The sign-in screen at its username step."),
                                         [](GalleryScene &scene) {
                                             SignInScreen *screen = pushSignIn(scene, true);
                                             screen->controller().setUsernameText(QStringLiteral("Asha"));
                                         });

const GalleryRegistration signInError(QStringLiteral("account/sign-in/error"),
                                      QStringLiteral("The phone-number step refusing a short number."),
                                      [](GalleryScene &scene) {
                                          SignInScreen *screen = pushSignIn(scene, false);
                                          screen->controller().setMobileText(QStringLiteral("98765"));
                                          // Unlike the number entry, send is pressed on the
                                          // five-digit number, so the refusal is on screen.
                                          screen->controller().handleSendOtp();
                                      });

} // namespace

} // namespace tamsu
