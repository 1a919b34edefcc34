#include "platform/web/web_engine_layer.h"

#include "platform/phase_marks.h"
#include "platform/web/web_graphics.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace tamsu {

namespace {

// Only its address is used: it lies inside the library that holds this file.
const char kAnchor = 0;

// The module lies beside libApp.so, in the build tree as where the two are installed.
QString modulePath()
{
    Dl_info info{};
    if (dladdr(&kAnchor, &info) == 0 || !info.dli_fname)
        qFatal("The web engine module cannot be found: the application library's path is unknown");
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + u'/' +
           QStringLiteral(TAMSU_WEB_ENGINE_MODULE);
}

WebEngineLayer *loadLayer()
{
    // The engine looks for the shared OpenGL context as its library loads; programs that did
    // not defer it have none yet, since no engine was loaded at their start.
    deferWebGraphics();
    const QByteArray path = QFile::encodeName(modulePath());
    // Never unloaded: the engine's objects live until the application ends.
    void *module = dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
    void *entry = module ? dlsym(module, TAMSU_WEB_ENGINE_ENTRY) : nullptr;
    if (!entry)
        qFatal("The web engine module cannot be loaded: %s", dlerror());
    WebEngineLayer *layer = reinterpret_cast<WebEngineLayer *(*)()>(entry)();
    markPhase("module loaded");
    return layer;
}

} // namespace

void preloadWebEngineModule()
{
    // Kept open for good, as webEngineLayer() keeps it; a failure is reported there.
    dlopen(QFile::encodeName(modulePath()).constData(), RTLD_LAZY | RTLD_LOCAL);
}

WebEngineLayer &webEngineLayer()
{
    static WebEngineLayer *const s_layer = loadLayer();
    return *s_layer;
}

} // namespace tamsu
