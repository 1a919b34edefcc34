#pragma once

#include <QColor>
#include <QIcon>

class QToolButton;
class QWidget;

namespace tamsu {

// The line icons of the library and its preview, drawn at a logical size in one colour.
enum class LibraryIcon { back, close, refresh, share, trash, folder, warning, image, brokenImage };

QIcon libraryIcon(LibraryIcon icon, const QColor &color, int size = 22);

// A flat square icon button (44 by 44) with a hand pointer; the tooltip may be empty.
QToolButton *libraryIconButton(LibraryIcon icon, const QColor &color, const QString &tooltip,
                               QWidget *parent = nullptr);

} // namespace tamsu
