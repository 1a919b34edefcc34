#pragma once

namespace tamsu {

// Qt WebEngine draws its pages through an OpenGL context that Qt's own contexts share: the
// "global share context". Qt makes it while the application object is being constructed, as
// soon as the web engine's library is loaded, and making it loads the graphics driver (Mesa's
// software renderer with LLVM takes a third of a second), all before the first frame.
//
// The host defers it instead: deferWebGraphics() before the application object exists puts an
// empty context in that place (so neither Qt nor the web engine makes one at start) and sets
// Qt::AA_ShareOpenGLContexts, as the web engine requires. ensureWebGraphics() makes that
// context on the screen's driver just before the web engine's first object is built, which is
// before any context that must share with it exists: Chromium's GPU thread and the web views'
// scene graph share with it exactly as they would with the one Qt makes at start.
//
// The web engine's module (web_engine_layer.h) is loaded after the application object exists,
// and the engine then makes no context of its own: the loader calls deferWebGraphics() first,
// which puts the empty context in place for programs that did not. Qt then warns that the
// attribute comes late, but it takes effect and the web views draw with OpenGL all the same;
// programs that show web views defer at start, as the host does. A program that links the web
// engine itself has Qt make the context at start as usual, and ensureWebGraphics() does
// nothing.

// Call before the QApplication is constructed, or at the latest before the web engine's library
// loads; does nothing when a shared context is already in place.
void deferWebGraphics();

// Call before building the web engine's first profile or page. Returns false when a deferred
// context could not be made (no OpenGL on this display): the web engine then draws in software,
// as it would with a context that failed at start.
bool ensureWebGraphics();

// The two halves of ensureWebGraphics(), for making the context off the UI thread (loading the
// driver, Mesa's software renderer with LLVM above all, is most of its cost): placeWebGraphics()
// on the UI thread puts the deferred context on the screen; then makeWebGraphics(), on any
// thread, makes it, once. The context is not left current anywhere, and stays the UI thread's
// object. ensureWebGraphics() meanwhile waits for it.
void placeWebGraphics();
void makeWebGraphics();

// True while the shared context is deferred and not made yet.
bool webGraphicsDeferred();

} // namespace tamsu
