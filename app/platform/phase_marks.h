#pragma once

namespace tamsu {

// Named moments on the studio's way from Start to its page on screen ("module loaded", "profile",
// "page ready", ...), for the benchmark that times the phases between them. Nothing is recorded
// unless a sink is installed, and only a measuring program installs one; a mark without a sink
// costs one load and one test.
using PhaseSink = void (*)(const char *name);

void setPhaseSink(PhaseSink sink);
void markPhase(const char *name);

} // namespace tamsu
