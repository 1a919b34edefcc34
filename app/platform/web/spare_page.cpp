#include "platform/web/spare_page.h"

#include "platform/phase_marks.h"
#include "platform/web/web_engine_profile.h"
#include "platform/web/web_page.h"

#include <QCoreApplication>
#include <QPointer>

namespace tamsu {

namespace {

QPointer<WebPage> s_spare;

} // namespace

void SparePage::prepare()
{
    if (s_spare)
        return;
    static const bool s_dropAtQuit = [] {
        // A page must be gone before the engine closes the profile as the application ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete s_spare.data(); });
        return true;
    }();
    Q_UNUSED(s_dropAtQuit);
    s_spare = new WebPage(WebEngineProfile::profile());
    // Running a script makes the page set itself up: the engine starts its renderer process for
    // the initial empty document now, and the first navigation keeps that process.
    s_spare->runJavaScript(QStringLiteral("0"));
    markPhase("spare page");
}

WebPage *SparePage::take()
{
    WebPage *page = s_spare;
    s_spare = nullptr;
    return page;
}

} // namespace tamsu
