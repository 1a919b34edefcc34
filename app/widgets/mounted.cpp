/*
 * Reports whether a widget's route exists and is still active.
 */
#include "widgets/mounted.h"

#include "ui/route.h"

namespace tamsu {

bool isMounted(const QWidget *widget)
{
    const Route *route = Route::of(widget);
    return route && route->isActive();
}

} // namespace tamsu
