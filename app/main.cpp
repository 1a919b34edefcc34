#include "studio/studio_app.h"

#include <QtGlobal>

// Entry of the application library; the host program calls it once its window exists.
extern "C" Q_DECL_EXPORT QWidget *tamsu_app_main()
{
    return new tamsu::TamsuStudioApp;
}
