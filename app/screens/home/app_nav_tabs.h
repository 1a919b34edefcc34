#pragma once

namespace tamsu {

class AppBottomNav;

// Opens the screen of each tab chosen on `navigation` (the library, the notifications): each
// screen that owns a navigation calls this once.
void openChosenTabs(AppBottomNav *navigation);

} // namespace tamsu
