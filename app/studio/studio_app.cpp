/*
 * Sets the root widget's window title; it does nothing else.
 */
#include "studio/studio_app.h"

namespace tamsu {

TamsuStudioApp::TamsuStudioApp(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tamsu Studio"));
}

} // namespace tamsu
