#include "screens/content_screen_links.h"

#include <QWidget>

#include "screens/account_drawer.h"
#include "screens/library_screen.h"
#include "screens/notifications_screen.h"

namespace tamsu {

QWidget *buildLibraryScreen()
{
    return new LibraryScreen;
}

QWidget *buildNotificationsScreen()
{
    return new NotificationsScreen;
}

QWidget *buildAccountDrawer(const QString &name)
{
    return new AccountDrawer(name);
}

QWidget *buildShowcaseDeck(int deckHeight)
{
    auto *deck = new QWidget;
    deck->setFixedHeight(deckHeight);
    deck->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return deck;
}

QWidget *buildInAppWebViewScreen(const QString &, std::function<void()>)
{
    return nullptr;
}

} // namespace tamsu
