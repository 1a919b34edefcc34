/*
 * Maps each PermissionResource to the camel-case name used in log lines, such as
 * "cameraAndMicrophone".
 */
#include "platform/web/web_view_events.h"

namespace tamsu {

QString permissionResourceName(PermissionResource resource)
{
    switch (resource) {
    case PermissionResource::camera:
        return QStringLiteral("camera");
    case PermissionResource::microphone:
        return QStringLiteral("microphone");
    case PermissionResource::cameraAndMicrophone:
        return QStringLiteral("cameraAndMicrophone");
    case PermissionResource::geolocation:
        return QStringLiteral("geolocation");
    case PermissionResource::notifications:
        return QStringLiteral("notifications");
    case PermissionResource::mouseLock:
        return QStringLiteral("mouseLock");
    case PermissionResource::screenCapture:
        return QStringLiteral("screenCapture");
    case PermissionResource::screenAndAudioCapture:
        return QStringLiteral("screenAndAudioCapture");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int. The switch
    // has no default, so a compiler can warn when an enumerator gains no case.
    return {};
}

} // namespace tamsu
