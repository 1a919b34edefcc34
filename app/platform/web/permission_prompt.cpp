/*
 * Asks through a non-blocking message box and reports the choice through a callback, unless a
 * preset answer waits. A static counter records every call, whether prompted or preset.
 */
#include "platform/web/permission_prompt.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tamsu {

namespace {

std::optional<bool> &nextAnswer()
{
    static std::optional<bool> s_nextAnswer;
    return s_nextAnswer;
}

int &asked()
{
    static int s_asked = 0;
    return s_asked;
}

// A value outside the listed resources gives an empty phrase.
QString resourcePhrase(PermissionResource resource)
{
    switch (resource) {
    case PermissionResource::camera:
        return QStringLiteral("your camera");
    case PermissionResource::microphone:
        return QStringLiteral("your microphone");
    case PermissionResource::cameraAndMicrophone:
        return QStringLiteral("your camera and microphone");
    case PermissionResource::geolocation:
        return QStringLiteral("your location");
    case PermissionResource::notifications:
        return QStringLiteral("notifications");
    case PermissionResource::mouseLock:
        return QStringLiteral("your mouse pointer");
    case PermissionResource::screenCapture:
        return QStringLiteral("your screen");
    case PermissionResource::screenAndAudioCapture:
        return QStringLiteral("your screen and its sound");
    }
    return {};
}

} // namespace

void PermissionPrompt::ask(QWidget *parent, const QUrl &origin, PermissionResource resource,
                           std::function<void(bool granted)> answer)
{
    // Counted before the preset check, so pre-answered calls count too.
    ++asked();
    // The exchange clears the preset, so it answers a single prompt.
    if (const std::optional<bool> preset = std::exchange(nextAnswer(), std::nullopt)) {
        // A zero-delay timer delivers the answer from the event loop after ask returns, as a
        // dialog's answer would come.
        QTimer::singleShot(0, [answer = std::move(answer), granted = *preset] { answer(granted); });
        return;
    }
    auto *box = new QMessageBox(parent);
    // The box deletes itself once closed, and the connection made with the box as context goes
    // with it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Permission"));
    // Shows the host alone when the origin has one, e.g. only the host name of an https address
    // with a port; otherwise the whole origin text.
    box->setText(origin.host().isEmpty() ? origin.toString() : origin.host());
    box->setInformativeText(QStringLiteral("This page asks to use ") + resourcePhrase(resource) +
                            QStringLiteral("."));
    QPushButton *allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Don't Allow"), QMessageBox::RejectRole);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, allow, answer = std::move(answer)] { answer(box->clickedButton() == allow); });
    box->open();
}

void PermissionPrompt::setNextAnswer(bool granted)
{
    nextAnswer() = granted;
}

int PermissionPrompt::askedCount()
{
    return asked();
}

} // namespace tamsu
