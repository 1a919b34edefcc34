#pragma once

#include "platform/web/web_view_events.h"

#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace tamsu {

// The platform's prompt for a page's permission request: a small dialog that asks the
// user whether the page's origin may use the resource. Tests pre-answer it.
class PermissionPrompt {
public:
    // Shows the prompt over `parent` (window-modal, without blocking) and calls `answer`
    // with the user's choice; closing the dialog counts as a refusal.
    static void ask(QWidget *parent, const QUrl &origin, PermissionResource resource,
                    std::function<void(bool granted)> answer);

    // The next prompt answers this at once, without a dialog (tests).
    static void setNextAnswer(bool granted);
    // How many prompts were asked for so far (tests).
    static int askedCount();
};

} // namespace tamsu
