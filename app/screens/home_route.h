#pragma once

#include <QString>

class QWidget;

namespace tamsu {

// The page that a completed sign-in opens for the signed-in user's name.
QWidget *buildHomeScreen(const QString &name);

} // namespace tamsu
