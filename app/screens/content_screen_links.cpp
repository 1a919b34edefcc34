#include "screens/content_screen_links.h"

#include <QWidget>

namespace tamsu {

QWidget *buildLibraryScreen()
{
    return nullptr;
}

QWidget *buildNotificationsScreen()
{
    return nullptr;
}

QWidget *buildAccountDrawer(const QString &)
{
    return nullptr;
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
