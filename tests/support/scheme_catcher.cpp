/*
 * Registers this object as the process's handler for one URL scheme while it lives, and appends
 * each address handed to it to opened.
 */
#include "support/scheme_catcher.h"

#include <QDesktopServices>

namespace tamsu::test {

SchemeCatcher::SchemeCatcher(QString scheme)
    : m_scheme(std::move(scheme))
{
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

SchemeCatcher::~SchemeCatcher()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void SchemeCatcher::open(const QUrl &url)
{
    opened << url.toString();
}

} // namespace tamsu::test
